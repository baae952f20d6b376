/*
 * Answers requests on the program's scheme: the path is looked up in the asset set, the file is
 * decompressed, and WebKit gets a memory stream over it with a length and content type. A path
 * that yields no bytes ends in a not-found error.
 */
#include "assets.hpp"

#include <string>

#include "context.hpp"
#include "gobject_ptr.hpp"

namespace tf::host {
namespace {

void serve(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const AssetSet*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    std::optional<std::string> bytes = assets.get(path);
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the interface", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const gssize size = static_cast<gssize>(bytes->size());
    // GBytes takes the decompressed string over without a copy.
    auto owned = std::make_unique<std::string>(std::move(*bytes));
    // Read before the move below, since argument evaluation order is unspecified. The string
    // object itself stays put on the heap, so the pointer holds even for short text stored inline.
    const char* bytes_at = owned->data();
    const auto length = owned->size();
    GBytes* body = g_bytes_new_with_free_func(bytes_at, length, unbox_and_free<std::string>, box(std::move(owned)));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body));
    // The stream keeps its own reference, so the string lives as long as the stream needs it.
    g_bytes_unref(body);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    // By now "/" has become "/index.html", so it gets text/html.
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(mime_type_for(path)).c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetSet& assets) {
    const std::string scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<AssetSet*>(&assets), nullptr);
}

}  // namespace tf::host
