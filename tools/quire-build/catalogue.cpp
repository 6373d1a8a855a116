/*
 * Expands messages.def once, through a local macro, into a constexpr table whose resident column
 * becomes a bool.
 */
#include "catalogue.h"

namespace quire::build {
namespace {

constexpr CatalogueEntry kCatalogue[] = {
#define QUIRE_MESSAGE(number, resident, text) {number, resident != 0, text},
#include "messages.def"
#undef QUIRE_MESSAGE
};

}  // namespace

std::span<const CatalogueEntry> default_catalogue() { return kCatalogue; }

}  // namespace quire::build
