/*
 * Implements modal dialogs and the exchange of values between members and controls. DoModal passes
 * the template id to the platform, which calls back with the new window so that it is attached to
 * this object. WM_INITDIALOG runs OnInitDialog, which uses UpdateData(FALSE) to fill the controls
 * through DoDataExchange. OK reads the controls back before ending the dialog, and Cancel ends it
 * without reading.
 */
#include "framework/cdialog.h"

#include <stdexcept>
#include <string>

#include "framework/platform.h"

HWND CDataExchange::PrepareCtrl(int nIDC) {
  HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
  // A missing control id throws std::logic_error instead of returning null.
  if (control == nullptr) {
    throw std::logic_error("data exchange with control " + std::to_string(nIDC) +
                           ", which the dialog does not have");
  }
  return control;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  // Subclasses only a control that is not yet bound, so repeated exchanges keep the first binding.
  if (rControl.m_hWnd == nullptr) rControl.SubclassWindow(pDX->PrepareCtrl(nIDC));
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* control = CWnd::FromHandle(pDX->PrepareEditCtrl(nIDC));
  // TRUE copies the control's text into `value`, and FALSE copies `value` into the control.
  if (pDX->m_bSaveAndValidate) {
    control->GetWindowText(value);
  } else {
    control->SetWindowText(value);
  }
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd == nullptr ? nullptr : m_pParentWnd->m_hWnd;
  // m_nIDHelp serves as the dialog template id.
  return framework::platform::RunModalDialog(m_nIDHelp, owner,
                                             [this](HWND dialog) { Attach(dialog); });
}

void CDialog::EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }

BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
  CDataExchange exchange(this, bSaveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
