#pragma once
// Serves the embedded interface to the web view from memory through the
// program's own URI scheme.
#include <webkit2/webkit2.h>

#include "asset_table.hpp"

namespace tf::host {

// `assets` must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const AssetSet& assets);

}  // namespace tf::host
