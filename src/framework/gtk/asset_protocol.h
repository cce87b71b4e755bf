// The app:// scheme: serves the compiled-in front end to the web views.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace framework {
struct AssetTable;
}

namespace framework::asset_protocol {

// Registers the scheme "app" on `context`, answering every request from `table`. Main thread.
void register_scheme(WebKitWebContext*, const AssetTable*);

}
