/*
 * Builds the installer texts that carry the build's product name and web-site address, joined in
 * as string literals; the build stops when either is undefined.
 */
#include "reader/archive/messages.h"

#if !defined(TW_WEBSITE) || !defined(TW_PRODUCT_NAME)
#error "TW_WEBSITE and TW_PRODUCT_NAME must be defined by the build"
#endif

namespace tarnwick::reader {

std::string invalid_archive_text() {
    return "We are sorry, but your installation / update did not complete due to unexpected download errors.\r\n"
           "Please download the whole " TW_PRODUCT_NAME " program from " TW_WEBSITE;
}

// The progress window's title is the product name alone.
std::string extraction_progress_caption() { return TW_PRODUCT_NAME; }

}  // namespace tarnwick::reader
