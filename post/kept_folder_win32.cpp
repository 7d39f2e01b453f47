#include <string>
#include <vector>

#include "post/kept_folder.h"
#include "varrow/system/win32.h"
#include <sddl.h>
#include <shlobj.h>

#ifndef TW_PRODUCT_NAME
#error "TW_PRODUCT_NAME must name the product"
#endif

namespace tarnwick::post::kept_folder {

namespace {

using varrow::system::file_handle;

std::intptr_t as_value(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

// The product's name (UTF-8) as one folder name, "_" in place of what a
// file name may not hold.
std::wstring folder_name() {
    const std::string name = TW_PRODUCT_NAME;
    const int n = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
    for (wchar_t& c : wide)
        if (c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
    if (wide.empty() || wide == L"." || wide == L"..") wide = L"_";
    return wide;
}

// Frees what the security calls allocate with LocalAlloc.
struct local_memory {
    void* pointer = nullptr;
    ~local_memory() {
        if (pointer) LocalFree(pointer);
    }
};

// A security descriptor whose protected ACL gives the running user full
// access to the folder and everything made in it, and nobody else any.
bool user_only_descriptor(local_memory& descriptor) {
    HANDLE raw_token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) return false;
    const file_handle token(as_value(raw_token));
    DWORD size = 0;
    GetTokenInformation(raw_token, TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(raw_token, TokenUser, buffer.data(), size, &size)) return false;
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
    local_memory sid_text;
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text)) return false;
    sid_text.pointer = text;
    const std::wstring sddl = std::wstring(L"D:P(A;OICI;FA;;;") + text + L")";
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &made, nullptr))
        return false;
    descriptor.pointer = made;
    return true;
}

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool make_folders(const std::filesystem::path& folder, SECURITY_ATTRIBUTES& security) {
    if (is_folder(folder)) return true;
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !make_folders(folder.parent_path(), security))
        return false;
    if (CreateDirectoryW(folder.c_str(), &security)) return true;
    return GetLastError() == ERROR_ALREADY_EXISTS && is_folder(folder);
}

}  // namespace

std::optional<std::filesystem::path> location() {
    std::wstring base;
    const DWORD needed = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (needed > 1) {
        base.resize(needed);
        const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), needed);
        base.resize(n < needed ? n : 0);
    }
    if (base.empty()) {
        wchar_t folder[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
            return std::nullopt;
        base = folder;
    }
    if (base.empty()) return std::nullopt;
    return std::filesystem::path(base) / folder_name() / L"Reports";
}

bool make_private(const std::filesystem::path& folder) noexcept {
    try {
        if (is_folder(folder)) return true;
        local_memory descriptor;
        if (!user_only_descriptor(descriptor)) return false;
        SECURITY_ATTRIBUTES security{};
        security.nLength = sizeof security;
        security.lpSecurityDescriptor = descriptor.pointer;
        security.bInheritHandle = FALSE;
        return make_folders(folder, security);
    } catch (...) {
        return false;
    }
}

bool write_whole(const std::filesystem::path& target, std::string_view bytes) noexcept {
    try {
        std::filesystem::path temporary = target;
        temporary += L".tmp";
        // A new file left by a run that crashed while writing goes first.
        DeleteFileW(temporary.c_str());
        bool written = false;
        {
            const file_handle file(as_value(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                        FILE_ATTRIBUTE_NORMAL, nullptr)));
            if (!file) return false;
            const HANDLE h = reinterpret_cast<HANDLE>(file.get());
            written = true;
            while (!bytes.empty()) {
                const DWORD chunk = static_cast<DWORD>(bytes.size() < 0x100000 ? bytes.size() : 0x100000);
                DWORD n = 0;
                if (!WriteFile(h, bytes.data(), chunk, &n, nullptr) || n == 0) {
                    written = false;
                    break;
                }
                bytes.remove_prefix(n);
            }
            // The data reaches the disk before the name does, so that a
            // crash leaves either the old file or the whole new one.
            written = written && FlushFileBuffers(h);
        }
        if (written && MoveFileExW(temporary.c_str(), target.c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        DeleteFileW(temporary.c_str());
        return false;
    } catch (...) {
        return false;
    }
}

file_handle try_lock(const std::filesystem::path& folder) noexcept {
    try {
        const std::filesystem::path name = folder / L"lock";
        // No sharing at all: a second run's open fails with a sharing
        // violation until this handle is closed, by us or by the system when
        // the process ends.
        return file_handle(as_value(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr)));
    } catch (...) {
        return {};
    }
}

}  // namespace tarnwick::post::kept_folder
