#include "reader/workspace.h"

#include "reader/state/process_state.h"
#include "varrow/system/directory_listing.h"
#include "varrow/system/file.h"
#include "varrow/system/folders.h"
#include "varrow/text.h"

namespace tarnwick::reader {

using varrow::system::directory_entry;
using varrow::system::directory_listing;

void remove_working_folder() {
    // The last separator in front of the final one ends the parent's path.
    if (working_folder.size() >= 2) {
        const std::size_t separator =
            working_folder.find_last_of(varrow::system::path_separators, working_folder.size() - 2);
        if (separator != std::string::npos) varrow::system::set_current_directory(working_folder.substr(0, separator));
    }
    remove_tree(working_folder);
}

bool remove_tree(const std::string& path) {
    std::string folder = path;
    if (!varrow::ends_with(folder, "\\") && !varrow::ends_with(folder, "/")) folder += varrow::system::path_separator;
    {
        std::optional<directory_listing> listing = directory_listing::open(folder);
        if (!listing) return false;
        directory_entry entry;
        while (listing->next(entry)) {
            const std::string entry_path = folder + entry.name;
            const bool folder_entry =
                entry.type == directory_entry::kind::folder || entry.type == directory_entry::kind::folder_link;
            // Any folder entry whose name begins with a dot stays, a link
            // included: this covers "." and "..", and every folder whose
            // name begins with a dot.
            if (folder_entry && varrow::starts_with(entry.name, ".")) continue;
            switch (entry.type) {
                case directory_entry::kind::folder:
                    remove_tree(entry_path);
                    break;
                case directory_entry::kind::folder_link:
                    // A link is removed itself; its target is never entered.
                    varrow::system::remove_folder_link(entry_path);
                    break;
                case directory_entry::kind::file_link:
                case directory_entry::kind::file:
                    varrow::system::remove_file(entry_path);
                    break;
            }
        }
    }  // the listing is closed before the folder is removed
    return varrow::system::remove_folder(folder);
}

}  // namespace tarnwick::reader
