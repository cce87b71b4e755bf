/*
 * Answers requests for the "app" scheme from an asset table, unpacking each asset off the main
 * thread. on_request looks the path up and either fails the request at once or starts a GTask;
 * unpack runs on the worker thread, and unpacked then sends the bytes or the error back on the
 * main thread. Neither the table nor its assets are copied: raw pointers to them travel through
 * the callbacks, so the table must outlive the web context and every task still running.
 */
#include "framework/gtk/asset_protocol.h"

#include "base/log.h"
#include "framework/assets.h"

#include <webkit2/webkit2.h>

#include <string>

namespace framework::asset_protocol {

namespace {

constexpr std::string_view k_target = "halvorn_lib::framework::assets";

// WebKit copies what it needs from the error, so the local GError is released when this returns.
void fail(WebKitURISchemeRequest* request, GQuark domain, int code, const char* message)
{
    g_autoptr(GError) error = g_error_new_literal(domain, code, message);
    webkit_uri_scheme_request_finish_error(request, error);
}

// Takes ownership of `bytes`, which must come from new: the GBytes built below deletes it once the
// last reader is done, so the content reaches WebKit without another copy.
void respond(WebKitURISchemeRequest* request, std::string_view key, std::string* bytes)
{
    // A string of its own guarantees the terminating zero that the C calls below rely on.
    std::string mime(mime_type_for(key));
    gsize size = bytes->size();
    g_autoptr(GBytes) blob = g_bytes_new_with_free_func(
        bytes->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(blob);

    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, mime.c_str());
    // WebKit hides the content type from fetch() unless it is also among the headers.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    // The response takes over the headers, which is why they alone have no automatic release here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

// Worker thread: unpacks the asset (the page's entry chunk takes milliseconds), so the main
// thread goes on with the window and the other requests meanwhile.
void unpack(GTask* task, gpointer, gpointer data, GCancellable*)
{
    const auto* asset = static_cast<const Asset*>(data);
    // The deleter runs only if the result is never collected; otherwise unpacked receives the
    // pointer and deletes it.
    g_task_return_pointer(task, new Decompressed(decompress_asset(*asset)),
        [](gpointer p) { delete static_cast<Decompressed*>(p); });
}

// Main thread, once unpacked: WebKit takes the answer on the thread that got the request.
void unpacked(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
    const auto* asset = static_cast<const Asset*>(data);
    auto* plain = static_cast<Decompressed*>(g_task_propagate_pointer(G_TASK(result), nullptr));
    // Two failures end here: the task gave no result at all, or unpacking reported an error text.
    // Only the second has a message of its own, so the first builds one from the asset's key.
    if (!plain || !plain->error.empty()) {
        std::string message = plain ? plain->error : "cannot unpack " + std::string(asset->key);
        base::log::error(k_target, message);
        fail(request, G_IO_ERROR, G_IO_ERROR_FAILED, message.c_str());
    } else {
        respond(request, asset->key, new std::string(std::move(plain->bytes)));
    }
    delete plain;
}

void on_request(WebKitURISchemeRequest* request, gpointer data)
{
    const auto* table = static_cast<const AssetTable*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is looked up as "/", and a missing table counts as not found.
    const Asset* asset = table ? lookup_asset(*table, path ? path : "/") : nullptr;
    if (!asset) {
        fail(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
        return;
    }
    // The task holds the request until it is answered.
    g_autoptr(GTask) task = g_task_new(request, nullptr, unpacked, const_cast<Asset*>(asset));
    // The asset is passed twice because the worker reads the task data while unpacked reads the
    // callback data. No destroy function is given, since the table owns the asset.
    g_task_set_task_data(task, const_cast<Asset*>(asset), nullptr);
    g_task_run_in_thread(task, unpack);
}

}

void register_scheme(WebKitWebContext* context, const AssetTable* table)
{
    webkit_web_context_register_uri_scheme(context, "app", on_request, const_cast<AssetTable*>(table), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}
