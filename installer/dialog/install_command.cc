// The install command and the install procedure of one keyboard.
#include <vector>

#include "installer/catalogue/catalogue.h"
#include "installer/dialog/install_dlg.h"
#include "installer/platform/install_mutex.h"
#include "installer/platform/layout_library.h"
#include "installer/platform/system_error.h"
#include "nt/plain_file_name.h"

namespace {

// The copy of a layout library: a source that does not load is not copied,
// so it never takes the place of a good library, and a copy that does not
// load counts as a failed copy.
BOOL CopyLayoutLibrary(const CString& source, const CString& target) {
  return IsLoadableLayoutLibrary(source) && CopyFileA(source, target, FALSE) &&
         IsLoadableLayoutLibrary(target);
}

}  // namespace

void CInstallDlg::OnInstall() {
  const int index = m_listKeyboards.GetCurSel();
  if (index == LB_ERR) {
    MessageBox("Please select a Keyboard", "Information", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  CString label;
  m_listKeyboards.GetText(index, label);
  CString key;
  if (!m_mapLabelToKey.Lookup(label, key)) {
    MessageBox("Keyboard Not Availaible", "Error", MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  BeginWaitCursor();
  CString destination;
  m_editDirectory.GetWindowText(destination);
  InstallKeyboard(m_strSourceDirectory + "\\", destination, key, label);
  RewriteDefaultPreload();
  EndWaitCursor();
}

void CInstallDlg::InstallKeyboard(CString sourceDirectory, CString destinationDirectory,
                                  CString key, CString label) {
  std::vector<char> buffer(kCatalogueValueSize);
  BOOL success = TRUE;

  const CString layoutFileName = LookupCatalogue(sourceDirectory, "Options", key, buffer.data());
  const CString target = destinationDirectory + "\\" + layoutFileName;
  // A file name with a directory part would reach outside the destination:
  // it fails as its copy would, and nobody is asked about a file elsewhere.
  const bool plain_name = nt::IsPlainFileName(layoutFileName.str());
  if (!plain_name) {
    success = FALSE;
  } else if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
    const CString question =
        "\"" + label + "\" is already installed \n Do you want to rewrite it ?";
    if (MessageBox(question, "WARNING  Keyboard already exists !", MB_YESNO | MB_ICONQUESTION) ==
        IDNO) {
      return;
    }
  }

  const CString layoutText = LookupCatalogue(sourceDirectory, "OptionsTextENG", key, buffer.data());
  if (layoutText == "error") success = FALSE;

  BOOL registered = FALSE;
  BOOL activated = FALSE;
  {
    // Another installer waits here, with its wait cursor, until this one has
    // registered and activated its layout.
    const InstallMutex mutex;
    if (!mutex.held()) {
      ReportSystemError(*this, MB_OK | MB_ICONEXCLAMATION);
      success = FALSE;
    }

    CString layoutId;
    if (!AllocateLayoutKey(key, layoutId, layoutFileName)) success = FALSE;

    ReleaseActiveLayout(key);

    if (!plain_name || !CopyLayoutLibrary(sourceDirectory + layoutFileName, target)) {
      success = FALSE;
    }

    registered = success && RegisterLayout(key, layoutId, layoutFileName, layoutText);
    activated = registered && ActivateLayout(key);
  }

  if (activated) {
    MessageBox("Keyboard \"" + label + "\"  succesfully installed ", "Keyboard installation",
               MB_OK | MB_ICONINFORMATION);
  } else {
    MessageBox("The keyboard \"" + label + "\" is NOT correctly installed !",
               "Keyboard installation failed !!", MB_OK | MB_ICONEXCLAMATION);
  }
}
