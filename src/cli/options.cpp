/*
 * Turns the command line into one action with its options, using CLI11 for the syntax and
 * ReadRequest for the meaning of the measurement's options. Options are declared first, partly
 * from the shared table, and bound to local variables; parsing fills these as text, and only then
 * are the values checked and converted. Help and version are settled before that conversion, and
 * the printable sheet takes its own path through it. Faults from either stage become the
 * UsageError action with a message, so the caller need not catch them.
 */
#include "cli/options.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "imaging/picture_formats.h"
#include "measure/option_table.h"

namespace wirolit::cli {

namespace {

// A fault of one of the command line's own options, reported as "<option>: <fault>".
class UsageFault : public RequestError {
  public:
    // Being a RequestError, it is caught by the same handler as the faults that ReadRequest
    // reports.
    UsageFault(std::string_view option, const std::string& fault)
        : RequestError(std::string(option) + ": " + fault) {}
};

// The match is exact, case included: "JSON" is refused.
ReportFormat FormatOf(const std::string& text) {
    if (text == "text") return ReportFormat::Text;
    if (text == "json") return ReportFormat::Json;
    if (text == "csv") return ReportFormat::Csv;
    throw UsageFault("--format", "'" + text + "' is none of text, json, csv");
}

// The help lists each option with the name of its value alone: which options exclude each other
// the usage errors say.
class HelpFormatter : public CLI::Formatter {
  public:
    // Gives the part after an option's name: " ..." for the positional pictures, nothing for a
    // flag, whose type size is 0, and the value's name for the rest.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->nonpositional()) return " ...";
        if (option->get_type_size() == 0) return {};
        return " " + option->get_type_name();
    }
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::string_view decimalMark,
                                   int cores) {
    CLI::App app(
        "Measures the mass properties of the flat bodies in each picture: centroid, "
        "moments about the centroid, principal axes and the moment about an axis.",
        "wirolit-measure");
    app.set_help_flag("-h,--help", "Print this help and leave");
    // As with other GNU-style programs, an option given again overrides what it said before.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // CLI11 keeps references to these, so they must outlive the parse. `format` starts as a valid
    // name and needs no check for absence; `digits` and `jobs` start empty, which below means not
    // given.
    std::string printSheet, format = "text", digits, jobs;
    bool version = false;
    Options options;

    // The measurement's options, from the table, each read into its text (a flag into a count),
    // with --print-sheet beside --sheet where the help has always listed it.
    const std::span<const MeasureOption> table = MeasureOptions();
    // Sized in full before the loop, because each add_option keeps a reference to its element:
    // growing the vector later would leave those references dangling.
    std::vector<std::string> texts(table.size());
    std::vector<CLI::Option*> added(table.size());
    CLI::Option* sheetOption = nullptr;
    CLI::Option* printOption = nullptr;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MeasureOption& entry = table[i];
        // CLI11 takes the spellings as one list parted by commas: short name x and long name
        // --size become "-x,--size".
        std::string names = OptionName(entry.name, OptionLanguage::CommandLine);
        if (entry.shortName != 0) names = std::string("-") + entry.shortName + "," + names;
        const std::string help = OptionHelp(entry, OptionLanguage::CommandLine);
        if (entry.value == OptionValue::Flag) {
            added[i] = app.add_flag(names, help);
        } else {
            added[i] =
                app.add_option(names, texts[i], help)->type_name(std::string(entry.valueName));
        }
        if (entry.name == "sheet") {
            sheetOption = added[i];
            printOption = app.add_option("--print-sheet", printSheet,
                                         "Write the printable sheet of this paper as a PDF to -o")
                              ->type_name("PAPER");
        }
    }
    // A second pass, since an entry may name another that stands later in the table and has no
    // CLI11 option until the first pass ends.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto find = [&](std::string_view name) {
            // The entry's distance from the start of the table is also its index in `added`, so
            // each name in `excludes` and `needs` must be one of the table's.
            return added[static_cast<std::size_t>(FindMeasureOption(name) - table.data())];
        };
        for (const std::string_view other : table[i].excludes) added[i]->excludes(find(other));
        for (const std::string_view other : table[i].needs) added[i]->needs(find(other));
    }
    // Relies on the table having an entry named "sheet": only that one sets these two pointers.
    printOption->excludes(sheetOption);

    app.add_option("--format", format, "text (default), json (JSON Lines) or csv")
        ->type_name("FORMAT");
    app.add_option("--digits", digits,
                   "Significant digits of the text format's numbers (1 to 17, default 6)")
        ->type_name("N");
    app.add_option("-o,--output", options.output, "Write the report to FILE")->type_name("FILE");
    app.add_option("--annotate", options.annotateFolder,
                   "Write a PNG per picture into DIR: mask, centroid, principal axes, axis, legend")
        ->type_name("DIR");
    app.add_option("--files-from", options.filesFrom, "Read picture paths, one a line (- stdin)")
        ->type_name("FILE");
    app.add_option("-j,--jobs", jobs, "Pictures measured at once (default: the cores)")
        ->type_name("N");
    app.add_flag("-q,--quiet", options.quiet, "Show no progress");
    app.add_flag("--version", version, "Print the version and leave");
    app.add_option("PICTURE", options.pictures, "Picture files: " + FormatNames())
        ->type_name("PICTURE");
    app.formatter(std::make_shared<HelpFormatter>());

    ParsedCommandLine parsed;
    // CLI11 reports a request for help by throwing too. CallForHelp derives from ParseError, so
    // its handler has to come first or help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        parsed.action = ParsedCommandLine::Action::Help;
        parsed.text = app.help();
        return parsed;
    } catch (const CLI::ParseError& error) {
        parsed.action = ParsedCommandLine::Action::UsageError;
        parsed.text = error.what();
        return parsed;
    }
    // Looked at only after a parse without faults, but before the values are checked, so --version
    // needs no picture.
    if (version) {
        parsed.action = ParsedCommandLine::Action::Version;
        parsed.text = "wirolit-measure " WIROLIT_VERSION "\n";
        return parsed;
    }

    try {
        if (!printSheet.empty()) {
            if (!options.pictures.empty() || !options.filesFrom.empty())
                throw UsageFault("--print-sheet", "writes the sheet and measures no picture");
            if (options.output.empty()) {
                throw UsageFault("--print-sheet",
                                 "needs -o FILE for the PDF (-o - writes it to standard output "
                                 "when that is no terminal)");
            }
            const std::optional<Paper> paper = PaperFromName(printSheet);
            if (!paper)
                throw UsageFault("--print-sheet",
                                 "'" + printSheet + "' " + std::string(kPaperFault));
            parsed.action = ParsedCommandLine::Action::PrintSheet;
            // Only the paper and the output are handed on; the other options keep their defaults,
            // and the format, digits and jobs texts are not read on this path.
            parsed.options.request.paper = *paper;
            parsed.options.output = options.output;
            return parsed;
        }
        // The count, not the text, tells whether an option was given: a flag never fills its text,
        // and an option left out is not passed to ReadRequest at all.
        GivenOptions given;
        for (std::size_t i = 0; i < table.size(); ++i)
            if (added[i]->count() > 0) given.Set(table[i].name, texts[i]);
        // The first fault thrown is the one reported, so a fault in the measurement's options
        // comes before one in --format, --digits or --jobs.
        options.request = ReadRequest(given, decimalMark);
        options.format = FormatOf(format);
        if (!digits.empty())
            options.digits = static_cast<int>(ReadInteger("--digits", digits, 1, 17));
        // Without --jobs the number of cores decides, raised to 1 if it is lower: 8 cores give 8
        // jobs, 0 give 1.
        options.jobs = jobs.empty() ? std::max(1, cores)
                                    : static_cast<int>(ReadInteger("--jobs", jobs, 1, 1024));
        // A list named by --files-from is enough here; the caller reads it later and checks that
        // it names a picture.
        if (options.pictures.empty() && options.filesFrom.empty())
            throw UsageFault("PICTURE", "no picture given");
    } catch (const RequestError& fault) {
        parsed.action = ParsedCommandLine::Action::UsageError;
        parsed.text = fault.what();
        return parsed;
    }
    parsed.options = std::move(options);
    return parsed;
}

}  // namespace wirolit::cli
