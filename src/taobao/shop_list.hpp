#pragma once
// The signed-in shops: the selected one, which every shop request of the window uses unless a row names
// another, and the others, each kept in its slot by the shop's name.
#include <string>
#include <vector>

#include "taobao/shop_session.hpp"

namespace tessaloy {

// Every signed-in shop, the selected one first.
std::vector<ShopSession> AllShops(const ShopSession& selected, const std::vector<ShopSession>& others);

// The shop of that name becomes the selected one; the one selected before joins the others where the chosen
// one stood. False (and nothing changes) when no other shop has that name.
bool SelectShop(ShopSession& selected, std::vector<ShopSession>& others, const std::string& name);

// A confirmed sign-in: the shop replaces the one of the same name (selected or not) or joins the list, and
// becomes the selected one.
void KeepSignedInShop(ShopSession& selected, std::vector<ShopSession>& others, const ShopSession& signedIn);

// The selected shop leaves the list; the first of the others (or no shop) is selected then.
void RemoveSelectedShop(ShopSession& selected, std::vector<ShopSession>& others);

// The shop of that name among all of them; nullptr when none has it.
const ShopSession* FindShop(const ShopSession& selected, const std::vector<ShopSession>& others,
                            const std::string& name);

}  // namespace tessaloy
