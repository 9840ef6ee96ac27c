#pragma once

#include <exception>
#include <string>
#include <vector>

// What a candidate reads when a backend call fails: a French sentence. The failure's own text
// (the server's English words, curl's detail) is for the log; every window that shows a backend
// or transport failure passes it through here.
namespace qcm {

// The French sentence for a failure: a known message of a hosted project or of qcm-backend
// (found by its code or its words, ignoring case) becomes its sentence; a transport failure keeps
// our sentence without the HTTP library's detail; any other words of the server become a sentence
// naming the HTTP status; our own French texts are kept as they are.
std::string french_error_message(const std::exception& failure);

// The same from a failure's text alone (a text kept from an earlier failure). Without the
// error's code and origin, a server's unknown words are kept as they are.
std::string french_error_message(const std::string& error);

// The text of a transport failure: our French sentence, then the HTTP library's own detail,
// which french_error_message leaves out.
std::string with_transport_detail(const std::string& sentence, const std::string& detail);

// Every sentence of the table, its number at its widest, for tests that check a window shows
// the longest of them whole.
std::vector<std::string> french_error_sentences();

}  // namespace qcm
