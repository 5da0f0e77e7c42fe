# The installer's code, the same on every platform (paths relative to
# installer/): the Linux build and the Windows sub-build both compile it,
# each with its own platform/layout_library_*.cc.
set(INSTALLER_CORE_SOURCES
  catalogue/catalogue.cc
  dialog/install_command.cc
  dialog/install_dlg.cc
  platform/install_mutex.cc
  platform/registry_text.cc
  platform/system_error.cc
  registration/active_layout.cc
  registration/allocate_layout_key.cc
  registration/layout_numbers.cc
  registration/register_layout.cc
)
# The application object and its start-up checks.
set(INSTALLER_APP_SOURCES
  app/checkprivs.cc
  app/install_app.cc
)
