/*
 * Registers the test dialog's template and a two by two icon when the program starts, then
 * implements TestDialog on top of them. The constructor loads the icon, and the dialog's items
 * come from the template it names by id. Each handler appends a line to `log` before or after
 * passing on to CDialog, so a test can read back the order in which initialisation, data exchange,
 * clicks and selection changes happened. `on_go` lets a test act from inside the Go click.
 */
#include "tests/framework/test_dialog.h"

#include "framework/resources.h"

namespace framework_test {
namespace {

// Every item is a visible child, and the rest of each style is added item by item.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// kDisabled carries WS_DISABLED so tests have a tab stop that can never take the focus, and the
// label carries WS_GROUP.
constexpr DialogItemTemplate kItems[] = {
    {kGo, kButtonClass, "Go", 180, 17, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {IDCANCEL, kButtonClass, "Exit", 180, 34, 50, 14, kChild | WS_TABSTOP},
    {kDisabled, kButtonClass, "Never", 180, 51, 50, 14, kChild | WS_TABSTOP | WS_DISABLED},
    {kEdit, kEditClass, "", 59, 120, 99, 14, kChild | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {kList, kListBoxClass, "", 21, 29, 137, 81,
     kChild | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP},
    {kLabel, kStaticClass, "Text", 23, 122, 29, 8, kChild | WS_GROUP},
    {IDC_STATIC, kButtonClass, "Group", 13, 11, 151, 129, kChild | BS_GROUPBOX},
};

const DialogTemplate kTemplate = {kTestDialogId,
                                  "Test dialog",
                                  237,
                                  151,
                                  "MS Sans Serif",
                                  8,
                                  DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  kItems};

// An XPM image: width, height, one colour, one character per pixel, then the colour and two rows
// of pixels.
const char* const kIconXpm[] = {"2 2 1 1", "k c #000000", "kk", "kk"};
constexpr framework::IconImage kIconImages[] = {{2, 2, kIconXpm}};
const framework::IconResource kIcon = {kTestIconId, kIconImages};

// These objects are built at namespace scope, so the template and the icon are registered before
// any test makes a TestDialog.
const framework::ResourceRegistration kRegisterTemplate(kTemplate);
const framework::ResourceRegistration kRegisterIcon(kIcon);

}  // namespace

BEGIN_MESSAGE_MAP(TestDialog, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(kGo, OnGo)
ON_LBN_SELCHANGE(kList, OnSelChange)
END_MESSAGE_MAP()

TestDialog::TestDialog() : CDialog(kTestDialogId) {
  // The icon registered above under kTestIconId, kept for OnPaint and OnQueryDragIcon.
  m_hIcon = ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCE(kTestIconId));
}

void TestDialog::DoDataExchange(CDataExchange* pDX) {
  // m_bSaveAndValidate is true when the controls are read into the members and false when the
  // members fill the controls.
  log.push_back(pDX->m_bSaveAndValidate ? "exchange read" : "exchange fill");
  CDialog::DoDataExchange(pDX);
  // DDX_Control ties m_edit and m_list to their controls, so the edit field has an object
  // attached. window_test relies on this when it expects a second Attach to fail.
  DDX_Control(pDX, kEdit, m_edit);
  DDX_Control(pDX, kList, m_list);
  // m_strText starts as "C:\start", and that is what the edit field is filled with.
  DDX_Text(pDX, kEdit, m_strText);
}

BOOL TestDialog::OnInitDialog() {
  log.push_back("init");
  // The base call comes first so that m_list is attached to the list control before AddString is
  // sent to it.
  CDialog::OnInitDialog();
  for (const std::string& item : items) m_list.AddString(item.c_str());
  // The first item is selected, and TRUE is returned.
  m_list.SetCurSel(0);
  log.push_back("init done");
  return TRUE;
}

void TestDialog::OnSysCommand(UINT nID, LPARAM lParam) {
  log.push_back("syscommand");
  CDialog::OnSysCommand(nID, lParam);
}

// The icon centred in the client area while minimised, as an application
// of this framework draws it.
void TestDialog::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    // The +1 rounds half a pixel up. A client 40 wide with a 32 wide icon puts it at (40 - 32 + 1)
    // / 2 = 4.
    dc.DrawIcon((rect.Width() - cxIcon + 1) / 2, (rect.Height() - cyIcon + 1) / 2, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR TestDialog::OnQueryDragIcon() { return m_hIcon; }

void TestDialog::OnGo() {
  log.push_back("go");
  // on_go is optional; when a test set none, the click is only logged.
  if (on_go) on_go(*this);
}

// Logs the index now selected, for example "selchange 2" after moving to Gamma.
void TestDialog::OnSelChange() { log.push_back("selchange " + std::to_string(m_list.GetCurSel())); }

}  // namespace framework_test
