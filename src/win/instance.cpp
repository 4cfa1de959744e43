#include "win/instance.h"

namespace win {

HINSTANCE hInst = nullptr;
bool korean = false;

} // namespace win
