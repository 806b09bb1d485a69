#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>

namespace kelmar {

// A record of a kind this version does not know (ClipboardKind::unsupported) keeps what
// it cannot read as compact JSON: its raw "kind" and every key besides the fields all
// records share. Written back with the shared fields, the record is the one read, so a
// newer version's item survives this one's saves.

// The object's keys other than `sharedKeys`, "kind" among them.
QByteArray foreignFieldsOf(const nlohmann::json& object, std::initializer_list<const char*> sharedKeys);
// The raw kind the foreign fields hold (empty when none).
QByteArray foreignKind(const QByteArray& foreignFields);
// Puts the kept kind in place and appends the other kept keys to an encoded record.
void addForeignFields(nlohmann::ordered_json& object, const QByteArray& foreignFields);

} // namespace kelmar
