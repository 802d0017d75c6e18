#pragma once

#include <cstdint>
#include <string>

namespace handoff {

// The kind of a currency. The value name is part of a stored key (the coin total), so it must
// never be renamed.
enum class CurrencyType : int32_t { Coins = 0 };

// "Coins"; a value outside the enumeration gives its number.
inline std::string CurrencyTypeName(CurrencyType type) {
    switch (type) {
    case CurrencyType::Coins:
        return "Coins";
    }
    return std::to_string(static_cast<int32_t>(type));
}

} // namespace handoff
