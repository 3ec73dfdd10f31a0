#pragma once

namespace tovra::app::canc {

// The cancellation-daemon mode, chosen when the program is started as "tovra-canc".
int main();

}  // namespace tovra::app::canc
