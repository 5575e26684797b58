#pragma once
// orlun_tags: reads and writes audio-file tags and pictures (filled by its own work).
