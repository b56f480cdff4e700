// CFileDialog: open and save-as dialogs through the modal hook, with the classic filter syntax
// ("Chart Files (*.qtc)|*.qtc|All Files (*.*)|*.*||").
#pragma once

#include "platform/ui/common_dialog.h"

#include <string>

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_SHOWHELP = 0x10, OFN_NOVALIDATE = 0x100, OFN_ALLOWMULTISELECT = 0x200,
                OFN_EXTENSIONDIFFERENT = 0x400, OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000,
                OFN_CREATEPROMPT = 0x2000, OFN_NOREADONLYRETURN = 0x8000, OFN_EXPLORER = 0x80000,
                OFN_ENABLESIZING = 0x800000;

struct OPENFILENAME {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCTSTR lpstrFilter; // pairs separated by NULs, ending with two NULs
    LPTSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    LPTSTR lpstrFile;   // in: initial name; out: the chosen path
    DWORD nMaxFile;
    LPTSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCTSTR lpstrInitialDir;
    LPCTSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCTSTR lpstrDefExt;
};

class CFileDialog : public CCommonDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr);

    OPENFILENAME& m_ofn;
    BOOL m_bOpenFileDialog;

    // IDOK with the path in m_ofn.lpstrFile, or IDCANCEL. An open dialog with OFN_FILEMUSTEXIST refuses
    // a path that does not exist (IDCANCEL).
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    // For a modal hook: the path chosen (then answer IDOK).
    void setChosenPath(const CString& path);

private:
    bool accept(CString path);
    OPENFILENAME m_ofnActual{};
    std::u16string m_fileBuffer;
    std::u16string m_filter; // NUL-separated
    std::u16string m_defExt;
    CString m_chosen;
    bool m_hasChosen = false;
};
