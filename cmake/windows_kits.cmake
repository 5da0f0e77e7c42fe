# The Windows kits, cross-built with mingw-w64: one sub-build per architecture
# (the project in cmake/windows), configured with that architecture's toolchain
# file. Each fills its kit folder with what an administrator copies to a
# Windows machine (layinst.exe, the layout DLLs, keyboard.ini), and with
# BUILD_TESTING builds the Windows programs the tests run under Wine into its
# own folder.
#
# For the tests, per kit (WIN32, WIN64): LAYINST_<KIT>_KIT_DIR, the kit folder,
# and LAYINST_<KIT>_PROGRAM_DIR, the test programs; both empty when the kit is
# not built. LAYINST_WINDOWS_KIT_TARGETS names the sub-build targets.
include(ExternalProject)

set(LAYINST_WINDOWS_KIT_TARGETS "")

# layinst.exe's dialog and icon as a resource script, written from the
# template the other backends lay out; both sub-builds compile it.
set(LAYINST_RESOURCE_DIR ${CMAKE_BINARY_DIR}/windows-resources)
if(LAYINST_WIN32)
  add_custom_command(
    OUTPUT ${LAYINST_RESOURCE_DIR}/written.stamp
    COMMAND layinst_resource_script ${LAYINST_RESOURCE_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${LAYINST_RESOURCE_DIR}/written.stamp
    DEPENDS layinst_resource_script
    COMMENT "Writing layinst.exe's resource script")
  add_custom_target(layinst_windows_resources DEPENDS ${LAYINST_RESOURCE_DIR}/written.stamp)
endif()

function(layinst_windows_kit kit arch)
  string(TOLOWER ${kit} folder)
  set(LAYINST_${kit}_KIT_DIR "" PARENT_SCOPE)
  set(LAYINST_${kit}_PROGRAM_DIR "" PARENT_SCOPE)
  if(NOT LAYINST_WIN32)
    return()
  endif()
  set(triplet ${arch}-w64-mingw32)
  find_program(MINGW_${arch}_GCC ${triplet}-gcc)
  find_program(MINGW_${arch}_GXX ${triplet}-g++)
  find_program(MINGW_${arch}_WINDRES ${triplet}-windres)
  if(NOT MINGW_${arch}_GCC OR NOT MINGW_${arch}_GXX OR NOT MINGW_${arch}_WINDRES)
    message(STATUS "${triplet} cross compilers not found: build/kit-${folder} is not built "
                   "(scripts/install-deps installs them)")
    return()
  endif()

  set(kit_dir ${CMAKE_BINARY_DIR}/kit-${folder})
  set(binary_dir ${CMAKE_BINARY_DIR}/windows-${arch})
  set(launchers "")
  foreach(lang C CXX)
    if(CMAKE_${lang}_COMPILER_LAUNCHER)
      list(APPEND launchers -DCMAKE_${lang}_COMPILER_LAUNCHER=${CMAKE_${lang}_COMPILER_LAUNCHER})
    endif()
  endforeach()
  ExternalProject_Add(windows_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows
    BINARY_DIR ${binary_dir}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-${arch}.cmake
      -DCMAKE_BUILD_TYPE=Release
      -DLAYINST_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DKIT_DIR=${kit_dir}
      -DLAYINST_RESOURCE_DIR=${LAYINST_RESOURCE_DIR}
      -DLAYINST_VERSION=${PROJECT_VERSION}
      -DBUILD_TESTING=${BUILD_TESTING}
      ${launchers}
    DEPENDS layinst_windows_resources
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  set(LAYINST_${kit}_KIT_DIR ${kit_dir} PARENT_SCOPE)
  set(LAYINST_${kit}_PROGRAM_DIR ${binary_dir}/programs PARENT_SCOPE)
  set(LAYINST_WINDOWS_KIT_TARGETS ${LAYINST_WINDOWS_KIT_TARGETS} windows_${arch} PARENT_SCOPE)
endfunction()

layinst_windows_kit(WIN32 i686)
layinst_windows_kit(WIN64 x86_64)
