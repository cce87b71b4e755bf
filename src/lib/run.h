#pragma once

namespace lib {

// Assembles the application (plug-ins, setup step, dispatcher), builds it from the application
// context and runs the event loop; ends the process with the loop's exit code.
[[noreturn]] void run(int argc, char** argv);

}
