#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <plist/plist.h>
#include <vector>

/// libplist's trees as the readers give them: conversion of whole values both ways, and the few
/// keys a key-only reader takes from a tree when the file is not one its own reader knows.
namespace LibplistValues {

/// A node as parsePropertyList gives it (see PropertyList.h); nothing deeper than the depth limit.
QVariant toVariant(plist_t node, int depth);
/// A value as a new node, freed by the caller; anything not a number, a map, a list, data or a
/// boolean is written as its text.
plist_t fromVariant(const QVariant& value);
/// A libplist string as toVariant reads it; nothing for any other node.
std::optional<QString> libplistText(plist_t node);
/// The "name" of the first entry of a non-empty array of dictionaries only.
std::optional<QString> libplistComponentName(plist_t components);
/// The values of the wanted keys in a libplist dictionary (null where absent), each the last
/// entry whose key reads as it: a binary file may give a key twice, or two keys that decode
/// alike, and the full parse's map keeps the last of them.
std::vector<plist_t> libplistItems(plist_t dict, const QList<QByteArray>& keys);
/// libplist's tree of a file already checked by the guards, or null. Freed by the caller.
plist_t libplistParse(const QByteArray& bytes);
/// libplist's tree of a file that passes the guards, or null. Freed by the caller.
plist_t libplistRoot(const QByteArray& bytes);

} // namespace LibplistValues
