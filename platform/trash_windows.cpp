// The Recycle Bin, through the shell: IFileOperation, or SHFileOperationW where that is missing
// (Wine's is incomplete). The shell would delete a file for good where it cannot recycle it,
// without a word once told to ask nothing, so a file goes to it only where its volume has a
// Recycle Bin that will take it; everywhere else it stays, as on a Linux volume without a trash.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <optional>

#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "platform/wide_text.h"

namespace fs {

namespace {

// The path in the form the shell parses: backslashes, no "\\?\" (which it does not take).
std::optional<std::wstring> ShellPath(const std::string& normal) {
  std::string windows_form = normal;
  for (char& c : windows_form)
    if (c == '/') c = '\\';
  return wide::WideFromUtf8(windows_form);
}

// A COM interface pointer, released when the object goes.
template <typename T>
class Com {
 public:
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (pointer_) pointer_->Release();
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  void** out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

// COM on this thread for the life of the object, when it was not on already; `single` tells
// whether the thread is in a single-threaded apartment, which IFileOperation needs.
class ComOnThread {
 public:
  ComOnThread() {
    const HRESULT result =
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    started_ = SUCCEEDED(result);
    single = started_;
  }
  ~ComOnThread() {
    if (started_) CoUninitialize();
  }
  ComOnThread(const ComOnThread&) = delete;
  ComOnThread& operator=(const ComOnThread&) = delete;
  bool single = false;

 private:
  bool started_ = false;
};

// The volume settings of the Recycle Bin (HKCU\...\BitBucket\Volume\{GUID}): a DWORD value, or
// none where the user never changed it.
std::optional<DWORD> RecycleBinSetting(const std::wstring& root, const wchar_t* name) {
  wchar_t volume[64];
  if (!GetVolumeNameForVolumeMountPointW(root.c_str(), volume, 64)) return std::nullopt;
  // "\\?\Volume{GUID}\": the key is named by the braces and what is between them.
  const wchar_t* open = std::wcschr(volume, L'{');
  const wchar_t* close = std::wcschr(volume, L'}');
  if (!open || !close || close < open) return std::nullopt;
  const std::wstring key =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" +
      std::wstring(open, close + 1);
  DWORD value = 0, size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value,
                   &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// Why the Recycle Bin of the file's volume would not take it; empty when it would.
std::string WhyNoRecycleBin(const std::wstring& path, int64_t size) {
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1)) return "its volume cannot be found";
  const std::string shown = ForwardSlashes(wide::Utf8FromWide(root));
  // Removable and network drives have no Recycle Bin: the shell deletes their files for good.
  if (GetDriveTypeW(root) != DRIVE_FIXED) return "the volume " + shown + " has no Recycle Bin";
  SHQUERYRBINFO info = {};
  info.cbSize = sizeof info;
  if (FAILED(SHQueryRecycleBinW(root, &info))) return "the volume " + shown + " has no Recycle Bin";
  if (RecycleBinSetting(root, L"NukeOnDelete").value_or(0) != 0)
    return "the Recycle Bin of " + shown + " is set to delete files at once";
  const std::optional<DWORD> megabytes = RecycleBinSetting(root, L"MaxCapacity");
  if (megabytes && size > int64_t{*megabytes} * 1024 * 1024)
    return "it is larger than the Recycle Bin of " + shown + " holds";
  return std::string();
}

// IFileOperation, as Windows Explorer recycles; nullopt where the shell has none to give.
std::optional<bool> RecycleThroughFileOperation(const std::wstring& path) {
  ComOnThread com;
  if (!com.single) return std::nullopt;
  Com<IFileOperation> operation;
  if (FAILED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                              operation.out())))
    return std::nullopt;
  const DWORD flags =
      FOF_ALLOWUNDO | FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  if (FAILED(operation->SetOperationFlags(flags))) return std::nullopt;
  Com<IShellItem> item;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.out())))
    return false;
  const HRESULT queued = operation->DeleteItem(item.get(), nullptr);
  if (queued == E_NOTIMPL) return std::nullopt;
  if (FAILED(queued)) return false;
  const HRESULT performed = operation->PerformOperations();
  if (performed == E_NOTIMPL) return std::nullopt;
  BOOL aborted = FALSE;
  operation->GetAnyOperationsAborted(&aborted);
  return SUCCEEDED(performed) && !aborted;
}

// The older call, which Wine implements in full: to the Recycle Bin with FOF_ALLOWUNDO.
bool RecycleThroughFileOperationW(const std::wstring& path) {
  std::wstring from = path;
  from.push_back(L'\0');  // the list of paths ends with a second NUL
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace

TrashOutcome MoveToTrash(const std::string& path) {
  const std::string normal = NormalisePath(path);
  const EntryInfo before = InspectEntry(normal);
  if (before.kind == EntryKind::kNothing) return {TrashResult::kGone, "No such file or directory"};
  const std::optional<std::wstring> shell_path = ShellPath(normal);
  if (!shell_path) return {TrashResult::kNotTaken, "its name is not valid UTF-8"};
  const std::string why_not = WhyNoRecycleBin(*shell_path, before.size);
  if (!why_not.empty()) return {TrashResult::kNotTaken, why_not};
  std::optional<bool> recycled = RecycleThroughFileOperation(*shell_path);
  // A shell without IFileOperation, or one that answers without doing anything (Wine's), leaves
  // the file where it was: the older call then moves it, under the same checks of the volume.
  if (!recycled || InspectEntry(normal).kind != EntryKind::kNothing)
    recycled = RecycleThroughFileOperationW(*shell_path);
  // What the shell says is checked against the path: the file is gone from it, or it is not.
  if (InspectEntry(normal).kind == EntryKind::kNothing) {
    if (*recycled) return {TrashResult::kMoved, ""};
    return {TrashResult::kGone, "No such file or directory"};
  }
  return {TrashResult::kNotTaken, "the Recycle Bin did not take it"};
}

std::string HomeTrashPath() {
  // Each volume has its own Recycle Bin, told by its name ($RECYCLE.BIN) at the volume's top.
  return std::string();
}

}  // namespace fs
