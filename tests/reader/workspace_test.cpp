#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <system_error>

#include "reader/state/process_state.h"
#include "reader/workspace.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_platform.h"
#include "varrow/system/folders.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::reader;
using namespace tarnwick::reader::testing;

void make_tree(const fs::path& root) {
    fs::create_directories(root / "a" / "b" / "c");
    write_file(root / "top.txt", "top");
    write_file(root / "a" / "one.bin", std::string(3, '\0'));
    write_file(root / "a" / "b" / "c" / "deep.txt", "deep");
    fs::create_directories(root / "empty");
}

TEST(RemoveTree, RemovesNestedFoldersAndFiles) {
    // With a final separator of either kind, or none.
    for (const char* ending : {"", "/", "sep"}) {
        test_folder folder("remove");
        const fs::path root = folder.path() / "work";
        make_tree(root);
        std::string path = root.string();
        if (std::string(ending) == "/") path += "/";
        if (std::string(ending) == "sep") path += varrow::system::path_separator;
        EXPECT_TRUE(remove_tree(path)) << path;
        EXPECT_FALSE(fs::exists(root)) << path;
        EXPECT_TRUE(fs::exists(folder.path()));
    }
}

TEST(RemoveTree, MissingFolderGivesFalse) {
    test_folder folder("remove");
    write_file(folder.path() / "work", "a file, not a folder");
    EXPECT_FALSE(remove_tree((folder.path() / "missing").string()));
    EXPECT_FALSE(remove_tree((folder.path() / "work").string()));
    EXPECT_TRUE(fs::exists(folder.path() / "work"));
}

TEST(RemoveTree, DotFoldersAreNotEntered) {
    test_folder folder("remove");
    const fs::path root = folder.path() / "work";
    fs::create_directories(root / "sub" / ".cache");
    write_file(root / "sub" / ".cache" / "kept", "kept");
    write_file(root / "sub" / "gone.txt", "gone");
    write_file(root / ".dotfile", "a file with a dot goes");
    EXPECT_FALSE(remove_tree(root.string()));
    EXPECT_TRUE(fs::exists(root / "sub" / ".cache" / "kept"));
    EXPECT_FALSE(fs::exists(root / "sub" / "gone.txt"));
    EXPECT_FALSE(fs::exists(root / ".dotfile"));
}

TEST(RemoveTree, ReadOnlyFile) {
    test_folder folder("remove");
    const fs::path root = folder.path() / "work";
    fs::create_directories(root / "keep" / "inner");
    fs::create_directories(root / "other");
    const fs::path file = root / "keep" / "inner" / "readonly.txt";
    write_file(file, "read only");
    write_file(root / "other" / "x", "x");
    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
#if defined(_WIN32)
    // Attributes are not changed: the file and the folders on its path stay.
    EXPECT_FALSE(remove_tree(root.string()));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_FALSE(fs::exists(root / "other"));
#else
    // POSIX deletes by the folder's permission: the file goes.
    EXPECT_TRUE(remove_tree(root.string()));
    EXPECT_FALSE(fs::exists(root));
#endif
}

// Makes in `base` outside/ with precious.txt, inner/deep.txt and an empty
// folder, and work/ with a plain folder and four links: folder-link to
// outside, .cache to outside/empty, file-link and .dot-file to
// outside/precious.txt. False when the platform cannot make links that lead
// anywhere.
bool make_tree_with_links(const fs::path& base) {
    fs::create_directories(base / "outside" / "inner");
    fs::create_directories(base / "outside" / "empty");
    fs::create_directories(base / "work" / "plain");
    write_file(base / "outside" / "precious.txt", "precious");
    write_file(base / "outside" / "inner" / "deep.txt", "deep");
    write_file(base / "work" / "plain" / "x.txt", "x");
    const std::string outside = (base / "outside").string();
    const std::string precious = (base / "outside" / "precious.txt").string();
    const fs::path work = base / "work";
    return make_link(outside, (work / "folder-link").string(), true) &&
           make_link((base / "outside" / "empty").string(), (work / ".cache").string(), true) &&
           make_link(precious, (work / "file-link").string(), false) &&
           make_link(precious, (work / ".dot-file").string(), false) &&
           fs::exists(work / "folder-link" / "precious.txt");  // Wine 8 reports links it never makes
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Links are removed as links, never followed: what they lead to survives. A
// link to a folder is a folder entry, so one whose name begins with a dot
// stays like any dot folder; a dot-named link to a file is deleted.
TEST(RemoveTree, LinksAreRemovedNotFollowed) {
    test_folder folder("remove");
    fs::path base = folder.path();
    // What stays in work/: the dot-named link to a folder.
    std::set<std::string> expected = {".cache"};
    if (!make_tree_with_links(base)) {
        // Wine: the same tree with host links to folders only, made by the
        // test's fixture (make_host_links.sh), since Wine makes no links.
        const char* host = std::getenv("TW_HOST_LINK_TREE");
        if (!host) GTEST_SKIP() << "links cannot be made here and TW_HOST_LINK_TREE names no tree of host links";
        base = fs::path(native_path(host));
        if (!fs::exists(base / "work" / "plain"))
            GTEST_SKIP() << "the host link tree " << host << " was removed by an earlier run; ctest makes it anew";
        std::cout << "[ NOTE     ] host links to folders of " << host << ", as Wine lists them (folder links)\n";
    }
    if (running_under_wine()) {
        // Wine 8 refuses RemoveDirectoryA on a link to a folder that is not
        // empty (ERROR_DIR_NOT_EMPTY); Windows removes the link.
        expected.insert("folder-link");
    }
    const fs::path work = base / "work";
    EXPECT_FALSE(remove_tree(work.string()));
    EXPECT_EQ(names_in(work), expected);
    EXPECT_EQ(read_file(base / "outside" / "precious.txt"), "precious");
    EXPECT_EQ(read_file(base / "outside" / "inner" / "deep.txt"), "deep");
    // Wine's RemoveDirectoryA on .cache would have removed the empty folder.
    EXPECT_EQ(names_in(base / "outside"), (std::set<std::string>{"empty", "inner", "precious.txt"}));
}

TEST(RemoveWorkingFolder, LeavesForTheParentAndRemoves) {
    test_folder folder("remove");
    const fs::path root = folder.path() / "TW12345";
    make_tree(root);
    const std::string saved_cwd = varrow::system::current_directory();
    working_folder = (root / "").string();
    ASSERT_TRUE(varrow::system::set_current_directory(working_folder));
    remove_working_folder();
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::equivalent(fs::path(varrow::system::current_directory()), folder.path()));
    varrow::system::set_current_directory(saved_cwd);
    working_folder.clear();
}

}  // namespace
