! Reads a vector file with Fortran list-directed reads, record by record
! (translation, zone count, per zone its name and polyline count, per
! polyline its name, vertex count, vertices and three properties lines),
! and writes what it read in a plain dump that the test writes too.
!
! Usage: vector_file_reader <file> <3 for x y z vertices, else 2> <dump>
! Exit status 3 when the file cannot be read to its end.
program vector_file_reader
  implicit none
  character(len=4096) :: file_name, dump_name
  character(len=8) :: kind_text
  character(len=255) :: zone_name, vector_name, legend_text
  character(len=50) :: font
  character(len=7) :: closed_text, flag_text(4), legend_flag(3), used_text
  integer :: zone_count, vector_count, vertex_count, i, j, k, ios, dims
  integer :: colour, width, line_int_1, line_int_2, legend_int, font_size, legend_colour
  double precision :: tx, ty, x, y, z, legend_x, legend_y

  call get_command_argument(1, file_name)
  call get_command_argument(2, kind_text)
  call get_command_argument(3, dump_name)
  read(kind_text, *) dims
  open(10, file=trim(file_name), status='old', action='read', iostat=ios)
  if (ios /= 0) call exit(3)
  open(11, file=trim(dump_name), status='replace', action='write')

  tx = 0d0
  ty = 0d0
  read(10, *, iostat=ios) tx, ty
  if (ios /= 0) call exit(3)
  write(11, '(A,2ES25.16)') 'translation', tx, ty
  zone_count = 0
  read(10, *, iostat=ios) zone_count
  if (ios /= 0) call exit(3)
  write(11, '(A,I0)') 'zones ', zone_count
  do i = 1, zone_count
    zone_name = 'zone'
    read(10, *, iostat=ios) zone_name
    if (ios /= 0) call exit(3)
    vector_count = 0
    read(10, *, iostat=ios) vector_count
    if (ios /= 0) call exit(3)
    write(11, '(A,A,A,I0)') 'zone "', trim(zone_name), '" polylines ', max(vector_count, 0)
    do j = 1, vector_count
      vector_name = 'vector'
      read(10, *, iostat=ios) vector_name
      if (ios /= 0) call exit(3)
      vertex_count = 0
      read(10, *, iostat=ios) vertex_count
      if (ios /= 0) call exit(3)
      write(11, '(A,A,A,I0)') 'polyline "', trim(vector_name), '" vertices ', &
          max(vertex_count, 0)
      do k = 1, vertex_count
        z = 0d0
        if (dims == 3) then
          read(10, *, iostat=ios) x, y, z
        else
          read(10, *, iostat=ios) x, y
        end if
        if (ios /= 0) call exit(3)
        write(11, '(3ES25.16)') x, y, z
      end do
      colour = 0; width = 1; line_int_1 = 0; line_int_2 = 0
      closed_text = ' '; flag_text = ' '
      read(10, *, iostat=ios) colour, width, line_int_1, closed_text, flag_text(1), &
          flag_text(2), flag_text(3), line_int_2, flag_text(4)
      if (ios /= 0) call exit(3)
      write(11, '(3I12,4L2,I12,L2)') colour, width, line_int_1, closed_text == '#TRUE#', &
          flag_text(1) == '#TRUE#', flag_text(2) == '#TRUE#', flag_text(3) == '#TRUE#', &
          line_int_2, flag_text(4) == '#TRUE#'
      legend_text = '...'; legend_int = 5; legend_x = 0d0; legend_y = 0d0
      font = 'arial'; font_size = 10; legend_colour = 0; legend_flag = ' '
      read(10, *, iostat=ios) legend_text, legend_int, legend_x, legend_y, legend_flag(1), &
          legend_flag(2), font, font_size, legend_colour, legend_flag(3)
      if (ios /= 0) call exit(3)
      write(11, '(A,A,A,I12,2ES25.16,2L2)') 'legend "', trim(legend_text), '"', legend_int, &
          legend_x, legend_y, legend_flag(1) == '#TRUE#', legend_flag(2) == '#TRUE#'
      write(11, '(A,A,A,2I12,L2)') 'font "', trim(font), '"', font_size, legend_colour, &
          legend_flag(3) == '#TRUE#'
      used_text = ' '
      read(10, *, iostat=ios) used_text
      if (ios /= 0) call exit(3)
      write(11, '(A,L2)') 'used', used_text == '#TRUE#'
    end do
  end do
  close(10)
  close(11)
end program vector_file_reader
