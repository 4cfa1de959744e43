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
    // Before the screen saver's letters: Windows passes none of these to a screen saver.
    if (arg == "?" || arg == "h" || arg == "help") return Mode::help;
    if (arg.empty()) {
        const std::string name = programName(arg0);
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".exe") == 0) return Mode::tray;
    }
    if (arg.starts_with('p')) return Mode::preview;
    if (arg.starts_with('s') || arg == "lock") return Mode::lock;
    return Mode::config;
}

// One command a line, in a message box's proportional font: no columns to line up. The
// README's command table is these lines, word for word (tests/docs checks it).
std::string helpText(bool korean) {
    if (korean)
        return "tesmarin [명령]\n\n"
               "lock \u2014 지금 화면을 잠급니다\n"
               "awake on \u2014 끌 때까지 PC가 잠들지 않게 합니다\n"
               "awake 90 \u2014 90분 동안 잠들지 않게 합니다 (1~1440)\n"
               "awake until 17:30 \u2014 17:30까지 잠들지 않게 합니다\n"
               "awake while 1234 \u2014 프로세스 1234가 끝날 때까지 잠들지 않게 합니다\n"
               "awake off \u2014 잠들지 않게 하기를 끕니다\n"
               "/c \u2014 암호를 설정합니다\n"
               "/s \u2014 화면 보호기로 잠급니다 (lock과 같음)\n"
               "/p \u2014 화면 보호기 미리 보기 (아무것도 보이지 않음)\n"
               "/? \u2014 이 명령 목록을 보여 줍니다\n\n"
               "명령 없이 실행하면 알림 영역에서 시작합니다. awake 명령은 실행 중인 tesmarin에 "
               "전달됩니다. 종료 코드: 0 완료, 2 잘못된 명령, 3 tesmarin이 실행 중이 아님, "
               "4 조직의 정책으로 거절됨, 5 조직의 정책에 따라 짧아짐.\n"
               "앞의 / 와 - 는 없어도 됩니다. s로 시작하는 다른 말은 /s, p로 시작하는 말은 /p와 같고, "
               "그 밖의 말은 /c처럼 암호 설정을 엽니다.";
    return "tesmarin [command]\n\n"
           "lock \u2014 lock the screen now\n"
           "awake on \u2014 keep the PC awake until turned off\n"
           "awake 90 \u2014 keep it awake for 90 minutes (1 to 1440)\n"
           "awake until 17:30 \u2014 keep it awake until 17:30\n"
           "awake while 1234 \u2014 keep it awake until process 1234 ends\n"
           "awake off \u2014 stop keeping it awake\n"
           "/c \u2014 set the password\n"
           "/s \u2014 lock as the screen saver (the same as lock)\n"
           "/p \u2014 the screen saver's preview (shows nothing)\n"
           "/? \u2014 show these commands\n\n"
           "With no command, tesmarin starts in the notification area. The awake commands go to "
           "the tesmarin running there. Exit codes: 0 done, 2 a malformed command, 3 tesmarin is "
           "not running, 4 refused by your organisation's policy, 5 cut short by your "
           "organisation's policy.\n"
           "A leading / or - may be left out. Other words starting with s work as /s, with p as "
           "/p; any other word opens the password set-up, as /c does.";
}

} // namespace app
