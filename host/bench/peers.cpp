/*
 * Turns saved output of `convert -bench` into milliseconds per operation, less the time of reading
 * the picture. ReadPeers drives it: the plain read is loaded first because every peer's time has
 * it taken off, then the LABEL=FILE options follow in order. Both kinds of file go through the
 * same reader and parser, which pass a reason back in a string; ReadPeers alone prints it.
 */
#include "host/bench/peers.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/cli/complain.h"

namespace {

bool ReadText(const std::string& path, std::string* text, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    std::ostringstream all;
    // An empty file is no error here: nothing is inserted, `text` ends up empty and the parser
    // then reports the missing line.
    all << file.rdbuf();
    *text = all.str();
    return true;
}

bool ReadMagickFigure(const std::string& path, MagickFigure* figure, std::string* error) {
    std::string text;
    if (!ReadText(path, &text, error)) return false;
    // The parser sees only text, so the path is put in front of its reason here.
    if (!ParseMagickBench(text, figure, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

// Keeps the smallest time per iteration over the lines that parse; the others are skipped.
// `figure` is written only when a line is accepted.
bool ParseMagickBench(const std::string& text, MagickFigure* figure, std::string* error) {
    bool found = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // "Performance[T]: Ni Rips Ee Uu M:SS.mmm": threads, iterations, their rate,
        // efficiency, user seconds and the elapsed time of all iterations.
        const size_t at = line.find("Performance[");
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + std::strlen("Performance[")));
        std::string threads, iterations, rate, efficiency, user, elapsed;
        fields >> threads >> iterations >> rate >> efficiency >> user >> elapsed;
        char* end = nullptr;
        const long threadCount = std::strtol(threads.c_str(), &end, 10);
        // `end` still at the start means there were no digits; the rest must be exactly "]:", so
        // "4]:" gives 4 threads.
        if (end == threads.c_str() || std::strcmp(end, "]:") != 0 || threadCount < 1) continue;
        const long count = std::strtol(iterations.c_str(), &end, 10);
        if (end == iterations.c_str() || std::strcmp(end, "i") != 0 || count < 1) continue;
        // The elapsed time is the finer figure; the rate stands in when it is missing.
        double each = 0;
        const long minutes = std::strtol(elapsed.c_str(), &end, 10);
        if (end != elapsed.c_str() && *end == ':') {
            const char* secondsText = end + 1;
            const double seconds = std::strtod(secondsText, &end);
            // "1:05.500" over 10 iterations gives (60 + 5.5) / 10 = 6.55 s. Text left after the
            // seconds, as in "1:02:03", keeps `each` at 0 and leaves the line to the rate.
            if (end != secondsText && *end == '\0') each = (double(minutes) * 60 + seconds) / double(count);
        }
        if (each <= 0) {
            const double perSecond = std::strtod(rate.c_str(), &end);
            if (end != rate.c_str() && std::strcmp(end, "ips") == 0 && perSecond > 0) each = 1 / perSecond;
        }
        if (each <= 0) continue;
        // `found` has to be tested first: a fresh figure holds 0 seconds, which no time could
        // beat. On a tie the earlier line stays.
        if (!found || each < figure->seconds) *figure = MagickFigure{each, int32_t(threadCount)};
        found = true;
    }
    if (!found) *error = "no \"Performance[...]\" line of convert -bench";
    return found;
}

// Without peers this succeeds and leaves `read` untouched. After a failure, `peers` keeps the
// entries added before it.
bool ReadPeers(const CliOptions& o, std::vector<PeerTiming>* peers, MagickFigure* read) {
    std::string error;
    if (o.peers.empty()) return true;
    if (o.peerRead.empty()) {
        Complain("--peer needs --peer-read FILE: the time of the plain read to take off");
        return false;
    }
    if (!ReadMagickFigure(o.peerRead, read, &error)) {
        Complain(error);
        return false;
    }
    for (const std::string& peer : o.peers) {
        // The last '=' splits the option, so a label may contain one but the file's path may not:
        // "a=b=c.txt" is label "a=b", file "c.txt".
        const size_t equals = peer.rfind('=');
        if (equals == std::string::npos || equals == 0) {
            Complain("--peer must be LABEL=FILE (got '" + peer + "')");
            return false;
        }
        MagickFigure figure;
        if (!ReadMagickFigure(peer.substr(equals + 1), &figure, &error)) {
            Complain(error);
            return false;
        }
        // Seconds become milliseconds: 0.50 s less a read of 0.12 s is 380 ms.
        peers->push_back(PeerTiming{peer.substr(0, equals), (figure.seconds - read->seconds) * 1000,
                                    figure.threads});
    }
    return true;
}
