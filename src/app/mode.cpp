#include "app/mode.h"
#include "win/unicase.h"

namespace app {

std::string modeArgument(std::optional<std::string_view> arg1) {
    if (!arg1) return {};
    std::string_view a = *arg1;
    size_t skip = a.find_first_not_of("/-");
    return skip == std::string_view::npos ? std::string{} : win::toLower(a.substr(skip));
}

std::string programName(std::string_view arg0) {
    // Trailing separators do not end a path's last element; a volume ("C:") is not part of it.
    size_t end = arg0.find_last_not_of("\\/");
    if (end == std::string_view::npos) return {};
    std::string_view path = arg0.substr(0, end + 1);
    size_t cut = path.find_last_of("\\/:");
    return win::toLower(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

Mode chooseMode(std::string_view arg0, std::optional<std::string_view> arg1) {
    const std::string arg = modeArgument(arg1);
    if (arg == "tray") return Mode::tray;
    // Only the lock screen passes this one, to the watcher it starts.
    if (arg == "watch") return Mode::watch;
    // An order for the running tray; the words after it are its own to read.
    if (arg == "awake") return Mode::awake;
    if (arg.empty()) {
        const std::string name = programName(arg0);
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) return Mode::tray;
    }
    if (arg.starts_with('p')) return Mode::preview;
    if (arg.starts_with('s') || arg == "lock") return Mode::lock;
    return Mode::config;
}

} // namespace app
