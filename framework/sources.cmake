# The framework's classes, the same on every platform (paths relative to
# framework/): the Linux build and the Windows sub-build both compile them.
set(FRAMEWORK_CORE_SOURCES
  cdialog.cc
  collections.cc
  controls.cc
  cstring.cc
  cwinapp.cc
  cwnd.cc
)
