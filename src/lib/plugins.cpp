#include "lib/plugins.h"

#include "framework/plugins/autostart.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/fs.h"
#include "framework/plugins/global_shortcut.h"
#include "framework/plugins/http.h"
#include "framework/plugins/log.h"
#include "framework/plugins/process.h"
#include "framework/plugins/shell.h"
#include "framework/plugins/single_instance.h"
#include "framework/plugins/sql.h"
#include "framework/plugins/store.h"
#include "winapp/window.h"

namespace lib {

std::vector<std::unique_ptr<framework::Plugin>> registered_plugins()
{
    namespace plugins = framework::plugins;
    std::vector<std::unique_ptr<framework::Plugin>> out;
    out.push_back(std::make_unique<plugins::HttpPlugin>());
    out.push_back(std::make_unique<plugins::LogPlugin>(plugins::LogConfig {}));
    out.push_back(std::make_unique<plugins::AutostartPlugin>(std::vector<std::string> { "--flag1", "--flag2" }));
    out.push_back(std::make_unique<plugins::DialogPlugin>());
    out.push_back(std::make_unique<plugins::FsPlugin>());
    out.push_back(std::make_unique<plugins::SqlPlugin>(std::vector<std::string> { "store.db" }));
    out.push_back(std::make_unique<plugins::StorePlugin>());
    out.push_back(std::make_unique<plugins::GlobalShortcutPlugin>());
    out.push_back(std::make_unique<plugins::SingleInstancePlugin>(winapp::window::bring_window_to_focus));
    out.push_back(std::make_unique<plugins::ProcessPlugin>());
    out.push_back(std::make_unique<plugins::ShellPlugin>());
    return out;
}

}
