# Writes a C++ header with the OIDs of the objects a MIB module defines that a
# manager may read (scalars and columns: MAX-ACCESS read-only, read-write or
# read-create), so the subagent tells an object that does not exist from an
# instance of one that does.
#   awk -f mib_objects.awk KORVAN-MIB.txt > korvan_mib_objects.h
{ text = text $0 "\n" }
END {
    gsub(/"[^"]*"/, "\"\"", text)  # descriptions: their words are no definitions
    gsub(/--[^\n]*/, "", text)     # comments to the end of their line
    gsub(/[{}]/, " & ", text)
    n = split(text, t, /[ \t\r\n]+/)
    split("MODULE-IDENTITY OBJECT-IDENTITY OBJECT-TYPE NOTIFICATION-TYPE OBJECT-GROUP NOTIFICATION-GROUP " \
          "MODULE-COMPLIANCE AGENT-CAPABILITIES", list, " ")
    for (k in list) macro[list[k]] = 1
    dotted["enterprises"] = "1.3.6.1.4.1"
    for (i = 1; i < n; i++) {
        if (t[i] !~ /^[a-z][A-Za-z0-9-]*$/) continue
        if (!(t[i + 1] in macro) && !(t[i + 1] == "OBJECT" && t[i + 2] == "IDENTIFIER" && t[i + 3] == "::=")) continue
        name = t[i]
        access = ""
        for (j = i + 1; j + 4 <= n && !(t[j] == "::=" && t[j + 1] == "{"); j++)
            if (t[j] == "MAX-ACCESS") access = t[j + 1]
        if (t[j + 4] != "}" || t[j + 3] !~ /^[0-9]+$/) continue
        parent[name] = t[j + 2]
        number[name] = t[j + 3]
        if (t[i + 1] == "OBJECT-TYPE" && access ~ /^read-(only|write|create)$/) readable[name] = 1
        i = j + 4
    }
    print "// Made by snmp/mib_objects.awk from the MIB module: do not edit."
    print "#pragma once"
    print "#include <cstdint>"
    print "namespace korvan::snmp {"
    print "// Each object as its length followed by its sub-identifiers; 0 ends the list."
    print "inline constexpr uint32_t mib_readable_objects[] = {"
    for (name in readable) {
        o = resolve(name)
        if (o == "") continue
        count = split(o, parts, ".")
        line = "    " count
        for (k = 1; k <= count; k++) line = line ", " parts[k]
        print line ",  // " name
    }
    print "    0};"
    print "}  // namespace korvan::snmp"
}
function resolve(name,    up) {
    if (name in dotted) return dotted[name]
    if (!(name in parent)) return ""
    up = resolve(parent[name])
    if (up == "") return ""
    dotted[name] = up "." number[name]
    return dotted[name]
}
