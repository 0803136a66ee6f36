#include "documents/manager/document_exceptions.h"

namespace pv {

DocumentRefusal::DocumentRefusal(const char* type, QString path)
    : Error(std::string(type) + "(" + path.toStdString() + ")"), path_(std::move(path)) {}

}  // namespace pv
