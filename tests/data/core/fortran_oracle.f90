! Reference writer and reader for the formatted-text tests: reads a list of
! cases (one per line) and writes, one record per case, what gfortran's own
! formatted and list-directed I/O produce.
!
! Case lines (columns are fixed):
!   "D  <hex16> <format>"   REAL(8) bits written with <format>
!   "S  <hex8>         <format>"   REAL(4) bits written with <format>
!   "I  <hex16> <format>"   INTEGER(8) written with <format>
!   "G  <hex16> <format>"   LOGICAL (bit 0 of the value) written with <format>
!   "A  <hex16> <format, 30 columns> <text>"   text of <hex16> characters
!   "LD <hex16>", "LS <hex8>", "L1/L2/L4/L8 <hex16>", "LG <hex16>"
!                           one list-directed record of one item
!   "MX <hex16 int> <hex16 real8> <hex8 real4> <pattern>"
!                           one list-directed record of mixed items
!   "RC <file>"             opens <file> for list-directed reading
!   "RS <types> <count>"    one READ of <count> items of one type (b h i k r d l s)
!                           or a mixed statement named by <types>
program fortran_oracle
  use iso_fortran_env
  implicit none
  character(len=4096) :: line, fmt
  character(len=1024) :: inname, outname
  integer :: uin, uout, urd, ios, n
  integer(int64) :: bits, i8
  integer(int32) :: bits4
  real(real64) :: x
  real(real32) :: y
  character(len=:), allocatable :: txt

  integer(int8) :: ba(40)
  integer(int16) :: ha(40)
  integer(int32) :: ia(40)
  integer(int64) :: ka(40)
  real(real32) :: ra(40)
  real(real64) :: da(40)
  logical :: la(40)
  character(len=64) :: sa(40)
  character(len=8) :: types

  urd = -1
  call get_command_argument(1, inname)
  call get_command_argument(2, outname)
  open(newunit=uin, file=trim(inname), status='old', action='read')
  open(newunit=uout, file=trim(outname), status='replace', action='write')
  do
    read(uin, '(A)', iostat=ios) line
    if (ios /= 0) exit
    select case (line(1:2))
    case ('D ')
      read(line(4:19), '(Z16)') bits
      x = transfer(bits, x)
      fmt = line(21:)
      write(uout, fmt) x
    case ('S ')
      read(line(4:11), '(Z8)') bits4
      y = transfer(bits4, y)
      fmt = line(21:)
      write(uout, fmt) y
    case ('I ')
      read(line(4:19), '(Z16)') bits
      fmt = line(21:)
      write(uout, fmt) bits
    case ('G ')
      read(line(4:19), '(Z16)') bits
      fmt = line(21:)
      write(uout, fmt) btest(bits, 0)
    case ('A ')
      read(line(4:19), '(Z16)') bits
      fmt = line(21:50)
      txt = line(52:51 + bits)
      write(uout, fmt) txt
    case ('LD')
      read(line(4:19), '(Z16)') bits
      write(uout, *) transfer(bits, x)
    case ('LS')
      read(line(4:11), '(Z8)') bits4
      write(uout, *) transfer(bits4, y)
    case ('L1')
      read(line(4:19), '(Z16)') bits
      write(uout, *) int(bits, int8)
    case ('L2')
      read(line(4:19), '(Z16)') bits
      write(uout, *) int(bits, int16)
    case ('L4')
      read(line(4:19), '(Z16)') bits
      write(uout, *) int(bits, int32)
    case ('L8')
      read(line(4:19), '(Z16)') bits
      write(uout, *) bits
    case ('LG')
      read(line(4:19), '(Z16)') bits
      write(uout, *) btest(bits, 0)
    case ('MX')
      read(line(4:19), '(Z16)') i8
      read(line(21:36), '(Z16)') bits
      x = transfer(bits, x)
      read(line(38:45), '(Z8)') bits4
      y = transfer(bits4, y)
      call mixed(trim(line(47:)))
    case ('RC')
      if (urd /= -1) close(urd)
      open(newunit=urd, file=trim(line(4:)), status='old', action='read')
    case ('RS')
      types = line(4:11)
      read(line(13:), *) n
      call statement(trim(types), n)
    end select
  end do
  close(uout)

contains

  subroutine mixed(pattern)
    character(len=*), intent(in) :: pattern
    select case (pattern)
    case ('text-int-text')
      write(uout, *) '<temps_ecoule>', int(i8, int32), '</temps_ecoule>'
    case ('texts-ints')
      write(uout, *) 'a', 'b', int(i8, int32), 'c', int(i8, int32)
    case ('numbers')
      write(uout, *) x, y, int(i8, int32), int(i8, int8), int(i8, int16), i8
    case ('number-text')
      write(uout, *) x, 'after real8', y, 'after real4', i8, 'after int64'
    case ('small-ints-text')
      write(uout, *) int(i8, int8), 'b', int(i8, int16), 'h'
    case ('logicals')
      write(uout, *) .true., 'x', .false., int(i8, int32), btest(i8, 0), 'y', 'z'
    case ('text-number')
      write(uout, *) 'value', x, 'v4', y
    case ('empty')
      write(uout, *)
    case ('empty-text')
      write(uout, *) ''
    case ('texts')
      write(uout, *) 'a', '', 'b c', ' '
    end select
  end subroutine mixed

  subroutine statement(kinds, n)
    character(len=*), intent(in) :: kinds
    integer, intent(in) :: n
    integer :: k
    ba = -77
    ha = -777
    ia = -777
    ka = -777
    ra = -777.0
    da = -777.0d0
    do k = 1, size(la)
      la(k) = mod(k, 2) == 1
    end do
    sa = 'UNSET'
    select case (kinds)
    case ('b')
      read(urd, *, iostat=ios) (ba(k), k = 1, n)
    case ('h')
      read(urd, *, iostat=ios) (ha(k), k = 1, n)
    case ('i')
      read(urd, *, iostat=ios) (ia(k), k = 1, n)
    case ('k')
      read(urd, *, iostat=ios) (ka(k), k = 1, n)
    case ('r')
      read(urd, *, iostat=ios) (ra(k), k = 1, n)
    case ('d')
      read(urd, *, iostat=ios) (da(k), k = 1, n)
    case ('l')
      read(urd, *, iostat=ios) (la(k), k = 1, n)
    case ('s')
      read(urd, *, iostat=ios) (sa(k), k = 1, n)
    case ('ids')
      read(urd, *, iostat=ios) ia(1), da(2), sa(3)
    case ('sild')
      read(urd, *, iostat=ios) sa(1), ia(2), la(3), da(4)
    case ('bhkrd')
      read(urd, *, iostat=ios) ba(1), ha(2), ka(3), ra(4), da(5)
    case ('dsdsd')
      read(urd, *, iostat=ios) da(1), sa(2), da(3), sa(4), da(5)
    end select
    if (ios < 0) then
      write(uout, '(A)') 'END'
      return
    else if (ios > 0) then
      write(uout, '(A)') 'ERR'
      return
    end if
    write(uout, '(A)', advance='no') 'OK'
    if (len(kinds) == 1) then
      do k = 1, n
        call item(kinds, k)
      end do
    else
      do k = 1, len(kinds)
        call item(kinds(k:k), k)
      end do
    end if
    write(uout, '(A)') ''
  end subroutine statement

  subroutine item(kind, k)
    character(len=1), intent(in) :: kind
    integer, intent(in) :: k
    select case (kind)
    case ('b')
      write(uout, '(A,I0)', advance='no') ' ', ba(k)
    case ('h')
      write(uout, '(A,I0)', advance='no') ' ', ha(k)
    case ('i')
      write(uout, '(A,I0)', advance='no') ' ', ia(k)
    case ('k')
      write(uout, '(A,I0)', advance='no') ' ', ka(k)
    case ('r')
      write(uout, '(A,Z8.8)', advance='no') ' ', transfer(ra(k), bits4)
    case ('d')
      write(uout, '(A,Z16.16)', advance='no') ' ', transfer(da(k), bits)
    case ('l')
      write(uout, '(A,L1)', advance='no') ' ', la(k)
    case ('s')
      write(uout, '(3A)', advance='no') ' [', trim(sa(k)), ']'
    end select
  end subroutine item

end program fortran_oracle
