#pragma once

// Common base of the XML calculation reports: the file name that enables a
// report, saving to that file, and the composing frame that every report
// fills with its own tree.

#include <cstddef>
#include <functional>
#include <string>

namespace xml_dom
{
class XmlWriter;
}

class CReportXML
{
public:
    // Capacity of the writer buffer a report composes into. A report whose
    // text would be longer is written as an empty file.
    static constexpr size_t WriterCapacity = 200000000;

    CReportXML();
    virtual ~CReportXML();

    CReportXML(const CReportXML&) = delete;
    CReportXML& operator=(const CReportXML&) = delete;

    // Erases all of the report's data and empties the file name, so the
    // report is disabled until a name is set again.
    virtual void Clear() = 0;

    // The whole XML text of the report. A failure of the XML writer is
    // logged ("XMLWriter: Exception: %s") and gives an empty text; other
    // exceptions pass to the caller.
    virtual std::string Compose() = 0;

    // True while the report has a file name.
    bool IsEnabled() const { return !m_fileName.empty(); }
    const std::string& GetFileName() const { return m_fileName; }

    // Empties the report (Clear), then keeps the name: a new name always
    // starts an empty report, an empty name disables it.
    void SetFileName(std::string name);

    // When the report has a file name: creates or truncates that file and
    // writes the composed text into it (up to its first zero byte). True
    // when it was written, or when there is no file name. A file that cannot
    // be opened, written or closed gives false, with
    // "<file> cannot be written (<the system's reason>)" in *failure (when
    // given) and as an error line "Report <that text>" of the program's own
    // log. The report's data stays as it is.
    bool Save(std::string* failure = nullptr);

    // The capacity the next Compose uses (WriterCapacity unless changed).
    // Tests lower it to make the writer overflow on small reports.
    size_t GetWriterCapacity() const { return m_writerCapacity; }
    void SetWriterCapacity(size_t capacity) { m_writerCapacity = capacity; }

protected:
    // Empties the file name; every derived Clear ends with it.
    void ClearFileName() noexcept { m_fileName.clear(); }

    // The composing frame: a writer with inline attributes, the document
    // header, the tree written by writeTree, the end of the document; the
    // writer's text is returned. An xml_dom exception is logged and gives an
    // empty text.
    std::string ComposeXml(const std::function<void(xml_dom::XmlWriter&)>& writeTree) const;

private:
    // The failure of Save with the system's error number: logged, kept in
    // *failure; false.
    bool SaveFailed(int error, std::string* failure) const;

    std::string m_fileName;
    size_t m_writerCapacity;
};
