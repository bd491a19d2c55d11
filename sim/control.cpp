// The control commands and the scenario files of the simulator: they change
// the simulated equipment through its public model only.
#include "sim/control.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace korvan::sim {

// Fixed text, to be kept in step with the verbs that control() accepts. "quit" is not among them:
// korvan-sim handles it itself and adds its own help line.
const char* control_help() {
    return "Control commands (DEV is rsu, unit_a or unit_b; a single terminal is unit_a):\n"
           "  fault DEV NAME on|off   raise or clear a fault; \"fault DEV all off\" clears every fault\n"
           "                          terminal: RST UL DL PS5 P12 HPA LNA ULD UTM DLD DTM ILD ITM\n"
           "                          RSU: XVA XVB P05 P32 ULA ULB ULS DLA DLB DLS\n"
           "  na DEV NAME on|off      report a condition as not applicable\n"
           "                          terminal: UCF DCF UCA DCA RF UCT DCT HPT TUV TDV TIV HPV\n"
           "                                    UL DL HPA LNA ULD UTM DLD DTM\n"
           "                          RSU: ULS ULM DLS DLM ULA ULB DLA DLB\n"
           "  silence DEV             the device stops answering\n"
           "  revive DEV              the device answers again\n"
           "  address DEV N           bus address 1 to 255 (duplicates allowed: the first answers)\n"
           "  rate DEV BAUD           19200 9600 4800 2400 1200 600 300\n"
           "  parity DEV EV|OD|NO     even or odd with 7 data bits, none with 8\n"
           "  lock DEV on|off         front-panel lock: changes are refused\n"
           "  ident DEV TEXT          identification, e.g. \"MVX-740 SW_2.10\", \"MVX-740K SW_2.10\" (Ku band),\n"
           "                          \"MVX-740 SW_2.03\", \"740R SW_1.00\", \"740R SW_1.10\" (measures HPV),\n"
           "                          \"RSU-743 SW_1.10\", \"RSU-743 SW_1.04\" (no not-applicable bits);\n"
           "                          the RSU's text must hold no \"A\" or \"B\", Unit A's no \"B\"\n"
           "  status                  one line per device\n"
           "  help                    this list\n";
}

namespace {

// The cast matters: std::toupper is undefined for a negative char, which a byte above 127 can be.
std::string upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The text without the white space at its end.
std::string_view trim_end(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// The words are views into `line`, not copies, so the text must outlive them. Callers also rely on
// this to find a word's offset by subtracting data pointers.
std::vector<std::string_view> words_of(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // After white space at the end of the line no word follows, and start equals i.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The result says whether the word was understood, `on` what it means. Only lower case counts,
// unlike the verbs and names, which control() raises to upper case first.
bool on_off_word(std::string_view w, bool& on) {
    on = w == "on";
    return on || w == "off";
}

// The fixed buffer holds 255 characters; snprintf cuts a longer line, as a long identification or
// many conditions can make, instead of overrunning.
std::string status_line(const Device& d) {
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& e : v) s += (s.empty() ? "" : ",") + e;
        return s.empty() ? std::string("-") : s;
    };
    char buf[256];
    std::snprintf(buf, sizeof buf, "%-6s address %d, %u %s, %s%s, \"%s\", faults %s, n/a %s", d.name.c_str(),
                  d.address, unsigned(d.line.baud), parity_text(d.line.parity_bits), d.locked ? "locked" : "unlocked",
                  d.silent ? ", silent" : "", d.ident.c_str(), list(d.faults).c_str(), list(d.not_applicable).c_str());
    return buf;
}

}  // namespace

// The lambda returns the text from whichever branch ends the command, and `done` turns true only
// on the branches that carried it out. So "fault unit_a HPA on" gives its confirmation with ok
// true, while an unknown fault name gives a message with ok false.
std::string control(Station& station, std::string_view command, bool* ok) {
    bool done = false;
    std::string answer = [&]() -> std::string {
        auto w = words_of(command);
        if (w.empty()) return "";
        std::string verb = upper(w[0]);
        // The comma expression sets the flag first and then yields the text; the other successful
        // returns work the same way.
        if (verb == "HELP") return done = true, control_help();
        if (verb == "STATUS") {
            std::string s;
            for (const Device& d : station.devices()) s += status_line(d) + "\n";
            return done = true, s;
        }
        // From here on a device is needed; "help" and "status" have already returned.
        if (w.size() < 2) return "missing device: " + std::string(command);
        Device* d = station.device(w[1]);
        if (!d) return "no such device: " + std::string(w[1]);
        bool on = false;
        std::string name = w.size() > 2 ? upper(w[2]) : "";
        // Handled before the check for a third word, because these two verbs take no value.
        if (verb == "SILENCE" || verb == "REVIVE") {
            d->silent = verb == "SILENCE";
            return done = true, d->name + (d->silent ? " silent" : " answers again");
        }
        if (w.size() < 3) return "missing value: " + std::string(command);
        if (verb == "FAULT" || verb == "NA") {
            if (w.size() != 4 || !on_off_word(w[3], on)) return "expected on or off: " + std::string(command);
            // Only "all off" is special. "all on" goes on to set_fault as if ALL were a fault's
            // name.
            if (verb == "FAULT" && name == "ALL" && !on) return done = true, d->faults.clear(), d->name + " faults cleared";
            bool known = verb == "FAULT" ? d->set_fault(name, on) : d->set_not_applicable(name, on);
            if (!known) return "unknown " + std::string(verb == "FAULT" ? "fault" : "condition") + " for " + d->name + ": " + name;
            return done = true, d->name + " " + name + (verb == "FAULT" ? " fault " : " not applicable ") + (on ? "on" : "off");
        }
        if (verb == "IDENT") {
            // Takes the rest of the command as typed, so case and inner spaces survive. In "ident
            // rsu RSU-743 SW_1.10" the third word starts at offset 10, and the text from there is
            // "RSU-743 SW_1.10". This branch must stay ahead of the word count below, which would
            // refuse that text as two words.
            d->set_ident(trim_end(command.substr(std::size_t(w[2].data() - command.data()))));
            return done = true, d->name + " identifies as \"" + d->ident + "\"";
        }
        if (w.size() != 3) return "too many words: " + std::string(command);
        long n = 0;
        if (verb == "ADDRESS") {
            if (!parse_address(w[2], n)) return "address 1 to 255: " + std::string(w[2]);
            d->address = int(n);
            return done = true, d->name + " at address " + std::to_string(n);
        }
        if (verb == "RATE") {
            if (!parse_rate(w[2], n))
                return "rate 19200 9600 4800 2400 1200 600 or 300: " + std::string(w[2]);
            d->line.baud = uint32_t(n);
            return done = true, d->name + " at " + std::to_string(n) + " baud";
        }
        if (verb == "PARITY") {
            // Compares the raised name, so "ev" is accepted too, while the message quotes the word
            // as typed.
            if (name != "EV" && name != "OD" && name != "NO") return "parity EV, OD or NO: " + std::string(w[2]);
            d->set_parity(name);
            return done = true, d->name + " parity " + name;
        }
        if (verb == "LOCK") {
            if (!on_off_word(w[2], on)) return "expected on or off: " + std::string(command);
            d->locked = on;
            return done = true, d->name + (on ? " locked" : " unlocked");
        }
        return "unknown command: " + std::string(command);
    }();
    if (ok) *ok = done;
    return answer;
}

// Steps are appended as they are read and sorted only at the end. On a malformed line the earlier
// ones stay in `steps` unsorted, so a caller must not use them after false.
bool parse_scenario(std::string_view text, std::vector<ScenarioStep>& steps, std::string& error) {
    int number = 0;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string line(text.substr(0, end));
        // The last line may lack its newline; then the whole rest is consumed and the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        // Cuts at the first "#" anywhere in the line, so a command in a scenario cannot contain
        // one. Blank and comment lines have already been counted, which keeps the reported number
        // right.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        auto w = words_of(line);
        if (w.empty()) continue;
        std::string first(w[0]);
        char* rest = nullptr;
        // One leading plus is skipped: "+20" is read as 20. A lone "+" leaves an empty text that
        // strtod reads as 0 with nothing left over, hence the separate test for it below. strtod
        // also takes "inf" and "nan", which isfinite refuses.
        double at = std::strtod(first.c_str() + (first[0] == '+'), &rest);
        if (w.size() < 2 || *rest || at < 0 || !std::isfinite(at) || first == "+") {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
        // Cut from the line rather than joined from the words, to keep the inner spaces of an
        // identification. Trimming also drops the CR of a file with CR LF line ends.
        const std::string_view rest_of_line = trim_end(std::string_view(line).substr(std::size_t(w[1].data() - line.data())));
        steps.push_back({at, std::string(rest_of_line)});
    }
    // Stable, so steps with equal times run in the order of the file. The simulator looks only at
    // the next step and depends on this sorting.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const ScenarioStep& a, const ScenarioStep& b) { return a.at_s < b.at_s; });
    return true;
}

}  // namespace korvan::sim
