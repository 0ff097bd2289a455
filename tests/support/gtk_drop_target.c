/* A GTK 3 window that takes text/uri-list drops with the copy action, as a
 * file manager's or a mail program's window does, for the drag-out tests.
 *
 *   tov_gtk_drop_target TITLE X Y WIDTH HEIGHT
 *
 * Writes "ready 0xXID" once its window is on the screen, "entered" when a
 * drag first moves over it, and "dropped TEXT" for each drop, TEXT being
 * what it received with \r, \n and \\ written as escapes. Runs until it is
 * ended. */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gboolean entered = FALSE;

static gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                          gpointer unused) {
  (void)widget;
  (void)context;
  (void)x;
  (void)y;
  (void)time;
  (void)unused;
  if (!entered) {
    entered = TRUE;
    printf("entered\n");
    fflush(stdout);
  }
  /* The default handling answers the source. */
  return FALSE;
}

static void on_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data,
                        guint info, guint time, gpointer unused) {
  (void)widget;
  (void)x;
  (void)y;
  (void)info;
  (void)unused;
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  printf("dropped ");
  for (gint i = 0; bytes && i < length; ++i) {
    if (bytes[i] == '\r')
      printf("\\r");
    else if (bytes[i] == '\n')
      printf("\\n");
    else if (bytes[i] == '\\')
      printf("\\\\");
    else
      putchar(bytes[i]);
  }
  printf("\n");
  fflush(stdout);
  gtk_drag_finish(context, length > 0, FALSE, time);
}

static gboolean on_mapped(GtkWidget* widget, GdkEvent* event, gpointer unused) {
  (void)event;
  (void)unused;
  printf("ready 0x%lx\n", (unsigned long)gdk_x11_window_get_xid(gtk_widget_get_window(widget)));
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc != 6) {
    fprintf(stderr, "usage: %s TITLE X Y WIDTH HEIGHT\n", argv[0]);
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  gtk_window_set_default_size(GTK_WINDOW(window), atoi(argv[4]), atoi(argv[5]));
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("Drop a file here"));
  static GtkTargetEntry targets[] = {{(gchar*)"text/uri-list", 0, 0}};
  gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), NULL);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_received), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
