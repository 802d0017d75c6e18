#pragma once

#include <string>
#include <vector>

namespace handoff {

struct LevelCheckRow;

// The part of the level check's output the shop's prices rest on: the coins of each checked
// checked template (in it, a person's win on average), the share of them a person picked up beside the
// share the prices take (kPlayerCoinShare), and the price table with what it costs in levels,
// over all templates, as markdown tables. A person's figures read "-" where the check did not measure them.
std::string FormatSkinPriceReport(const std::vector<LevelCheckRow>& rows);

} // namespace handoff
