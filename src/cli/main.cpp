// wirolit-measure: the window's measurement, and the body's mass properties, from the command
// line, for one picture or thousands.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/annotation_files.h"
#include "cli/batch.h"
#include "cli/options.h"
#include "cli/output.h"
#include "cli/report.h"
#include "numbers/decimal_mark.h"
#include "platform/cores.h"
#include "platform/error_text.h"
#include "platform/offscreen_gui.h"
#include "sheet/sheet_pdf.h"

namespace {

using namespace wirolit::cli;
using wirolit::Measurement;
using wirolit::MeasureRequest;

std::atomic<bool> interrupted{false};

void OnInterrupt(int) {
    interrupted = true;
}

int UsageError(const std::string& message) {
    std::fprintf(stderr,
                 "wirolit-measure: %s\n%s\nTry 'wirolit-measure --help' for more information.\n",
                 message.c_str(), std::string(kUsageLine).c_str());
    return kUsageError;
}

// The paths of a list, one a line; empty lines are skipped. False when it cannot be read.
bool ReadList(const std::string& name, std::vector<std::string>& files) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (name != "-") {
        file.open(name, std::ios::binary);
        if (!file) return false;
        in = &file;
    }
    for (std::string line; std::getline(*in, line);)
        if (!line.empty()) files.push_back(line);
    return !in->bad();
}

// Formats each body's record as it is measured and puts the records to the picture's stream a
// chunk at a time; saves the annotated picture before the first record.
class ReportSink : public wirolit::MeasurementSink {
  public:
    ReportSink(const Options& options, RecordStream& records, const std::string* annotationPath)
        : options_(options), records_(records), annotationPath_(annotationPath) {}

    void Picture(const Measurement& picture, std::size_t bodies) override {
        // A picture whose annotated picture cannot be written is a picture that failed.
        if (picture.annotation) SaveAnnotation(*picture.annotation, *annotationPath_);
        picture_ = &picture;
        bodies_ = bodies;
    }
    void Body(const wirolit::BodyMeasurement& body) override {
        AppendRecord(pending_, *picture_, bodies_, body, options_);
        if (pending_.size() >= kChunk) Flush();
    }
    // Puts the records not yet put.
    void Flush() {
        if (pending_.empty()) return;
        records_.Put(std::move(pending_));
        pending_.clear();
    }

  private:
    static constexpr std::size_t kChunk = 64 << 10;

    const Options& options_;
    RecordStream& records_;
    const std::string* annotationPath_;
    const Measurement* picture_ = nullptr;
    std::size_t bodies_ = 0;
    std::string pending_;
};

// Writes the printable sheet.
int PrintSheet(const Options& options) {
    std::string path = options.output;
    if (path == "-") {
        if (isatty(STDOUT_FILENO) == 1)
            return UsageError("--print-sheet: standard output is a terminal: give -o FILE");
        path = "/dev/stdout";
    }
    try {
        wirolit::WriteSheetPdfWithoutDisplay(path, options.request.paper);
    } catch (...) {
        std::fprintf(stderr, "wirolit-measure: %s\n",
                     wirolit::ErrorBoxText(wirolit::CurrentErrorMessage()).c_str());
        return kOutputFailed;
    }
    return kAllMeasured;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string decimalMark = wirolit::ReadDecimalMark();
    const int cores = wirolit::UsableCores();
    const ParsedCommandLine parsed = ParseCommandLine(argc, argv, decimalMark, cores);
    switch (parsed.action) {
        case ParsedCommandLine::Action::UsageError:
            return UsageError(parsed.text);
        case ParsedCommandLine::Action::Help:
            std::fputs(parsed.text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? kAllMeasured : kOutputFailed;
        case ParsedCommandLine::Action::Version:
            std::fputs(parsed.text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? kAllMeasured : kOutputFailed;
        case ParsedCommandLine::Action::PrintSheet:
            return PrintSheet(parsed.options);
        case ParsedCommandLine::Action::Measure:
            break;
    }
    const Options& options = parsed.options;
    std::vector<std::string> files = options.pictures;
    if (!options.filesFrom.empty() && !ReadList(options.filesFrom, files))
        return UsageError("--files-from: cannot read '" + options.filesFrom + "'");
    if (files.empty()) return UsageError("--files-from: the list names no picture");

    // A closed pipe shows as a failed write, so that the batch can end without a message.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction onInterrupt {};
    onInterrupt.sa_handler = OnInterrupt;
    onInterrupt.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&onInterrupt.sa_mask);
    sigaction(SIGINT, &onInterrupt, nullptr);

    int descriptor = STDOUT_FILENO;
    std::string outputName = "standard output";
    if (!options.output.empty()) {
        descriptor = open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (descriptor < 0) {
            std::fprintf(stderr, "wirolit-measure: cannot open %s for writing: %s\n",
                         options.output.c_str(), std::strerror(errno));
            return kOutputFailed;
        }
        outputName = options.output;
    }
    ReportOutput output(descriptor, outputName);
    if (!options.annotateFolder.empty()) {
        // The legends' fonts need Qt Gui's application object, made here on the main thread
        // before the batch's workers draw.
        wirolit::EnsureOffscreenGui();
        // A folder that cannot be made shows in each picture's error.
        std::error_code ignored;
        std::filesystem::create_directories(options.annotateFolder, ignored);
    }

    // Several pictures at once already keep the cores busy; one alone may use helpers.
    const std::optional<int> helpers =
        options.jobs > 1 && files.size() > 1 ? std::optional<int>(0) : std::nullopt;
    std::map<std::string, std::string> annotationOf;
    if (!options.annotateFolder.empty()) {
        const std::vector<std::string> paths = AnnotationPaths(options.annotateFolder, files);
        for (std::size_t i = 0; i < files.size(); ++i) annotationOf.emplace(files[i], paths[i]);
    }
    MeasureRequest request = options.request;
    request.annotate = !options.annotateFolder.empty();
    const MeasureFunction measure = [&](const std::string& file, RecordStream& records) {
        const std::string* annotation = nullptr;
        if (request.annotate) annotation = &annotationOf.at(file);
        ReportSink sink(options, records, annotation);
        const Measurement record =
            wirolit::MeasurePicture(file, request, decimalMark, helpers, sink);
        sink.Flush();
        if (record.ok) return std::string();
        records.Put(ReportRecord(record, options));
        return "wirolit-measure: " + record.file + ": " + record.error + "\n";
    };
    const bool progress = !options.quiet && isatty(STDERR_FILENO) == 1;
    BatchResult result = RunBatch(files, options.jobs, measure, ReportHeader(options), output,
                                  stderr, progress, interrupted);
    if (result.closedPipe) {
        // Ends as a program that the closed pipe stopped, quietly.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    if (!options.output.empty() && output.Close() == ReportOutput::Result::Failed &&
        result.status != kOutputFailed) {
        std::fprintf(stderr, "wirolit-measure: %s\n", output.FailureMessage().c_str());
        result.status = kOutputFailed;
    }
    return result.status;
}
