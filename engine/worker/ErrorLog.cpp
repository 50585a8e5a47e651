#include "ErrorLog.h"

#include "EOleException.h"
#include "ErrorLogFile.h"

void TErrorLog::WriteDatabaseError(const std::string &message, const std::string &source) {
    TErrorLogFile::WriteEntry(message, &source);
}

void TErrorLog::WriteError(const std::string &message) {
    TErrorLogFile::WriteEntry(message, nullptr);
}

void TErrorLog::Write(const std::exception &error) {
    if (auto *db = dynamic_cast<const EOleException *>(&error))
        WriteDatabaseError(db->Message, db->Source);
    else
        WriteError(error.what());
}
