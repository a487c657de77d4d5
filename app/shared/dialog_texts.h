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

/* The mark on proofs: the checkbox and button of the top row, after ZT_PIXELS_LABEL. */
#define ZT_MARK_CHECK "加水印"
#define ZT_MARK_BUTTON "水印…"
/* The mark dialog. */
#define ZT_MARK_TITLE "水印"
#define ZT_MARK_FILE_LABEL "水印图片："
#define ZT_MARK_BROWSE "选择…"
#define ZT_MARK_NO_FILE "（未选择，可把图片拖到这里）"
#define ZT_MARK_PLACE_LABEL "位置："
#define ZT_MARK_SIZE_LABEL "大小："
#define ZT_MARK_SIZE_UNIT "%（占照片短边）"
#define ZT_MARK_OPACITY_LABEL "不透明度："
#define ZT_MARK_OPACITY_UNIT "%"
#define ZT_MARK_PREVIEW_LABEL "预览："
#define ZT_MARK_OK "确定"
#define ZT_MARK_CANCEL "取消"
/* The file chooser's title and filter. */
#define ZT_MARK_CHOOSE_TITLE "选择水印图片"
#define ZT_MARK_FILTER_NAME "水印图片 (*.png *.jpg *.jpeg)"
/* The places, in the order of kAllMarkPlaces (three rows of three, then tiling). */
#define ZT_MARK_PLACE_TOP_LEFT "左上"
#define ZT_MARK_PLACE_TOP "上中"
#define ZT_MARK_PLACE_TOP_RIGHT "右上"
#define ZT_MARK_PLACE_LEFT "左中"
#define ZT_MARK_PLACE_CENTRE "居中"
#define ZT_MARK_PLACE_RIGHT "右中"
#define ZT_MARK_PLACE_BOTTOM_LEFT "左下"
#define ZT_MARK_PLACE_BOTTOM "下中"
#define ZT_MARK_PLACE_BOTTOM_RIGHT "右下"
#define ZT_MARK_PLACE_TILE "平铺"
