// The network commands of the BASIC dialect: sessions, players, messages, HTTP download.
//
// They live here rather than with the runtime's other command wrappers because each is
// the networking code itself; the translated program calls them directly.
#pragma once

#include <cstdint>

#include "runtime/core/basic_string.h"

// A port text as the session commands read it: 0 or less (or no number) is 26000, else
// the low 16 bits of the truncated number.
uint16_t SessionPortFromText(const BasicString& text);

// Ends any session and hosts one on the port ("" or 0 or less: 26000); 1 when open.
double HostSession(const BasicString& port);
// Ends any session, joins the host ("" is this machine) and asks it to answer; 1 when it did.
double JoinSession(const BasicString& host, const BasicString& port);
// Ends any session; this machine's addresses separated by "|", "" when none.
BasicString ListLocalAddresses();

// The new player's id as text, "-1" when the host gave none in time.
BasicString CreatePlayer(const BasicString& name);
double QueryPlayerCount();
BasicString QueryPlayerId(double n);
// "NO_DATA" when the host has no such player or it has no name.
BasicString QueryPlayerName(const BasicString& id);
// The oldest text waiting for that local player ("" when none); sets gLastSenderId.
BasicString FetchNetMessage(const BasicString& id);
// Addressee "0" is every player. Texts longer than 1024 characters are cut. 1 when sent.
double SendTextMessage(const BasicString& sender, const BasicString& addressee, const BasicString& message);
double RemovePlayer(const BasicString& id);

// Downloads http://server:port/path into `file`; 1 when the whole file arrived.
double HttpGetCommand(const BasicString& server, const BasicString& path, double port, const BasicString& file);
