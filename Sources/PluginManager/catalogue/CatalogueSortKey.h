#pragma once

/// The orders a page of the catalogue may be sorted in, one per sortable column. A value out of
/// this range (cast from a number) sorts by name.
enum class CatalogueSortKey : int { name, manufacturer, format, isEnabled, version, lastUsed };
inline constexpr int kCatalogueSortKeyCount = int(CatalogueSortKey::lastUsed) + 1;
