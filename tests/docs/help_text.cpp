// Prints the help that `tesmarin.exe /?` shows, in English or with "ko" in Korean, as UTF-8,
// for the README's test: the README's command table is compared with the program's own text.
#include <cstdio>
#include <cstring>
#include <string>
#include "app/mode.h"

int main(int argc, char** argv) {
    const bool korean = argc > 1 && std::strcmp(argv[1], "ko") == 0;
    const std::string text = app::helpText(korean);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
