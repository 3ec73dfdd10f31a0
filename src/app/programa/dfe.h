#pragma once

namespace tovra::app::dfe {

// The fiscal-server mode: starts, waits for SIGTERM and stops in order.
// 0 after an orderly stop, 1 when the start-up fails.
int main();

}  // namespace tovra::app::dfe
