#include "DialectPlugins.h"

#include "quor/Tool/DialectPlugin.h"

#include <dlfcn.h>

namespace quor::tool {

namespace {
using RegisterDialectsFn = void (*)(QuorContext &);

/// The entry points of the loaded plugins. Their libraries stay loaded for
/// the life of the process: the dialects they load live in contexts that
/// end only at exit.
std::vector<RegisterDialectsFn> &registeredPlugins() {
  static std::vector<RegisterDialectsFn> plugins;
  return plugins;
}
} // namespace

bool loadDialectPlugins(std::string_view command, const std::vector<std::string> &paths,
                        std::string &problem) {
  for (const std::string &path : paths) {
    auto fail = [&](const std::string &reason) {
      problem = "quor-bytecode " + std::string(command) + ": error: cannot load dialect plugin '" +
                path + "': " + reason;
      return false;
    };
    // dlopen searches the library path for a bare name; a plugin named on
    // the command line is a file, so it is always opened as a path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void *library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char *message = ::dlerror();
      std::string reason = message ? message : "unknown error";
      // The loader's message starts with the file name, which is said already.
      if (reason.starts_with(file + ": "))
        reason.erase(0, file.size() + 2);
      return fail(reason);
    }
    ::dlerror();
    void *symbol = ::dlsym(library, "quorRegisterDialects");
    if (!symbol) {
      ::dlclose(library);
      return fail("it defines no function 'quorRegisterDialects'");
    }
    registeredPlugins().push_back(reinterpret_cast<RegisterDialectsFn>(symbol));
  }
  return true;
}

void registerPluginDialects(QuorContext &context) {
  for (RegisterDialectsFn registerDialects : registeredPlugins())
    registerDialects(context);
}

} // namespace quor::tool
