#pragma once

namespace tessaloy {

// The Taobao seller requests; no state of its own.
class ShopClient {};

}  // namespace tessaloy
