/* The texts of the main window, each written once. Plain preprocessor definitions (UTF-8), so the
   Windows resource script and the C++ of both windows read the same lines. */
#pragma once

#define ZT_CAPTION "Zentavo影楼缩图助手"
#define ZT_MAX_SIDE_LABEL "高(宽)最大值："
#define ZT_PIXELS_LABEL "像素"
#define ZT_VIEW_RESULTS "查看结果"
#define ZT_MAKER_NAME "Zentavo影楼管理软件"
/* Address the maker link opens. */
#define ZT_MAKER_URL "https://zentavo.example/"
#ifdef RC_INVOKED /* a resource script doubles a quote inside a string */
#define ZT_MAKER_LINK_MARKUP "<a href=""" ZT_MAKER_URL """>" ZT_MAKER_NAME "</a>"
#else
#define ZT_MAKER_LINK_MARKUP "<a href=\"" ZT_MAKER_URL "\">" ZT_MAKER_NAME "</a>"
#endif
/* Eight lines, as the studio staff know them. */
#define ZT_INSTRUCTIONS \
    "使用说明：\n" \
    "\n" \
    "        第1步.  选择想要压缩的高(宽)最大像素\n" \
    "\n" \
    "        第2步.  选择要压缩的图片文件夹或者图片文件，然后将文件拖动到当前窗口中\n" \
    "        (按住Ctrl键可以多选)\n" \
    "\n" \
    "        第3步.  压缩完成后，点击右边按钮查看结果"
/* The link after a status line that has details behind it, and the title of their list. */
#define ZT_DETAILS_LINK "详情"
#define ZT_DETAILS_TITLE "未能压缩的图片"
/* The status line when no file manager could show the results; the folder's path follows. */
#define ZT_NO_FILE_MANAGER "未能打开文件管理器，结果在 "
