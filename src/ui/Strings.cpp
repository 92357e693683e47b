/*
 * Keeps the program's own-language texts in a constant table keyed by the numbers in
 * ui/Resource.h, and hands out a view of it.
 */
#include "ui/Strings.h"

#include "ui/Resource.h"

namespace {

constexpr StringResource kStrings[] = {
    {IDS_ABOUT_MENU, u"关于 Tarnwick(&A)..."},
    {IDS_SOCKETS_INIT_FAILED, u"Windows 套接字初始化失败。"},
    {IDS_TARNWICK, u"Tarnwick"},
    {IDS_CANCEL, u"取消"},
    {IDS_SERVER_ADDRESS, u"服务器地址"},
    {IDS_PORT, u"端口"},
    {IDS_START_SERVER, u"启动服务器"},
    {IDS_RECEIVED, u"接收内容"},
    {IDS_STOP_SERVER, u"停止服务器"},
    {IDS_ABOUT_CAPTION, u"关于 Tarnwick"},
    // A full-width comma after the name.
    {IDS_ABOUT_VERSION, u"Tarnwick\uFF0C1.0 版"},
    {IDS_ABOUT_COPYRIGHT, u"Copyright (C) 2026 Tarnwick"},
    {IDS_ABOUT_OK, u"确定"},
    {IDS_CLIENT_REQUEST_CONNECTION, u"Client Request Connection"},
    {IDS_PORT_OUT_OF_RANGE, u"请输入一个介于 1 和 65535 之间的整数。"},
    {IDS_SOCKETS_FAILED, u"Failed to Initialize Sockets"},
    {IDS_CREATE_FAILED, u"Failed to create"},
    {IDS_LISTEN_FAILED, u"Failed"},
    {IDS_ALREADY_RUNNING, u"禁止开启相同程序!"},
    // Said to a screen reader: %1 is a count, then the newest record follows.
    {IDS_NEW_RECORDS, u"%1 条新记录："},
    {IDS_LISTENING_ON, u"正在监听 %1 端口 %2"},
    {IDS_SERVER_STOPPED, u"服务器已停止"},
    {IDS_RECORDS_COUNT, u"%1 条新记录"},
    {IDS_RECORDS_UTF8, u"%1 条新记录，不是 UTF-16LE 文本，像 UTF-8 或 ASCII"},
    {IDS_RECORDS_UTF16BE, u"%1 条新记录，不是 UTF-16LE 文本，像 UTF-16BE 或错开一个字节"},
    {IDS_RECORDS_ONE_UNIT, u"%1 条新记录，不是 UTF-16LE 文本，同一个字符反复出现"},
};

}  // namespace

// The span points into kStrings, which has static storage, so it stays valid as long as the
// program runs. Its length comes from the array, so a new row needs no count changed.
std::span<const StringResource> TarnwickStrings() {
    return kStrings;
}
