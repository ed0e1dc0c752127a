#pragma once

// Rich text of the help documents into a QTextDocument.

#include "app/rtf_reader.h"

class QTextDocument;

namespace vorlix {

// Replaces the document's content by the paragraphs and runs of `rtf`.
void FillTextDocument(QTextDocument& document, const RtfDocument& rtf);

}  // namespace vorlix
