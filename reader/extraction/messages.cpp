/*
 * Builds the invalid-archive text, whose product name is written out literally and whose address
 * comes from the build's TW_WEBSITE.
 */
#include "reader/extraction/messages.h"

#ifndef TW_WEBSITE
#error "TW_WEBSITE must be defined by the build"
#endif

namespace tarnwick::reader {

std::string invalid_archive_text() {
    return "We are sorry, but your installation / update did not complete due to unexpected download errors.\r\n"
           "Please download the whole Tarnwick program from " TW_WEBSITE;
}

}  // namespace tarnwick::reader
