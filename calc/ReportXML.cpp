#include "calc/ReportXML.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Log.h"
#include "eutil/Exception.h"
#include "xml_dom/XmlWriter.h"

namespace
{

struct FileCloser
{
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

CReportXML::CReportXML() : m_writerCapacity(WriterCapacity) {}

CReportXML::~CReportXML() = default;

void CReportXML::SetFileName(std::string name)
{
    Clear();
    m_fileName = std::move(name);
}

bool CReportXML::Save(std::string* failure)
{
    if (m_fileName.empty())
        return true;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_fileName.c_str(), "wb"));
    if (!file)
        return SaveFailed(errno, failure);
    // The file is already truncated: a composing that throws leaves it empty.
    const std::string text = Compose();
    const size_t length = std::strlen(text.c_str());
    if (length != 0 && std::fwrite(text.data(), 1, length, file.get()) != length)
        return SaveFailed(errno, failure);
    // The close writes what the stream still buffers: a full disk shows here.
    if (std::fclose(file.release()) != 0)
        return SaveFailed(errno, failure);
    return true;
}

bool CReportXML::SaveFailed(int error, std::string* failure) const
{
    const std::string text = m_fileName + " cannot be written (" + std::strerror(error != 0 ? error : EIO) + ")";
    TQ4_LOG_ERROR("Report %s", text.c_str());
    if (failure)
        *failure = text;
    return false;
}

std::string CReportXML::ComposeXml(const std::function<void(xml_dom::XmlWriter&)>& writeTree) const
{
    try
    {
        XmlWriterPtr writer;
        writer = CreateXmlWriter(m_writerCapacity);
        writer->SetInlineAttributes();
        writer->WriteStartDocument();
        writeTree(*writer);
        writer->WriteEndDocument();
        char* data = nullptr;
        size_t length = 0;
        writer->GetBuffer(&data, &length);
        // The length counts the zero byte the writer appends.
        std::string text;
        if (data != nullptr && length != 0)
            text.assign(data, length - 1);
        return text;
    }
    catch (const eutil::CException& e)
    {
        // A writer failure (buffer full, wrong state, no memory for the
        // buffer or the writer itself): the report is written empty.
        TQ4_LOG_INFO("XMLWriter: Exception: %s", e.GetMessage());
        return std::string();
    }
}
