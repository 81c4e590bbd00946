// One job's record: the file read and analysed, or why it was not.
#pragma once

#include "wpcheck/forms.h"
#include "wpcheck/walk.h"

namespace wpcheck {

// Writes the job's record to the sink. Nothing ends the run: a file that
// cannot be analysed (no memory for it, or any other failure) has a record
// that says why. True when the file was read.
// hashNames, when not empty, are the fixity hashes to give of the whole file.
bool CheckJob(const Job& job, Format format, Sink& sink, PictureFacts* picture = nullptr,
              const std::vector<std::string>& hashNames = {});

}  // namespace wpcheck
